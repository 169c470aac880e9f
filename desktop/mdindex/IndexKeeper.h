#pragma once
// The metadata service's index over its life: loaded from disk and checked,
// or built, on a thread of its own while the service answers "not ready";
// then kept fresh on the main thread from the kernel's reports, with a
// periodic check of the folders no watch covers and of roots that did not
// exist yet; saved a few seconds after changes settle; built anew when the
// mounts change. Searches answer from it, after the reports that came in
// before them, so a change made before a search is seen by it.

#include "desktop/mdindex/FolderIndex.h"
#include "desktop/mdindex/FolderWatches.h"
#include "desktop/mdindex/IndexBuild.h"
#include "platform/metadata/MetadataIndexContract.h"
#include "platform/metadata/SearchScope.h"

#include <QByteArrayList>
#include <QElapsedTimer>
#include <QObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>
#include <thread>

namespace mdindex {

struct SearchAnswer {
    platform::MetadataIndexStatus status = platform::MetadataIndexStatus::NotReady;
    QByteArrayList paths;
    quint32 next = 0;
};

struct KeeperSettings {
    std::vector<std::string> scopeFolders; // empty: the local computer
    QString indexFile;                     // empty: indexFilePath(scope)
    size_t watchLimit = 0;                 // 0: FolderWatches' default
    int checkIntervalMs = 1000;            // the periodic check
    int saveDelayMs = 3000;                // after the last change
    bool background = true;                // build and check at idle priority
};

class IndexKeeper : public QObject
{
    Q_OBJECT

public:
    explicit IndexKeeper(KeeperSettings settings, QObject *parent = nullptr);
    ~IndexKeeper() override;

    // Loads or builds the index; ready() follows.
    void start();
    bool isReady() const { return m_index != nullptr; }

    // The folders below the roots whose name equals every name and whose
    // kind is every kind ("Application", "Folder"), from after `after` on,
    // at most pagePaths of them in one answer.
    SearchAnswer search(const QByteArrayList &names, const QStringList &kinds, const QByteArrayList &roots,
                        quint32 after, int pagePaths = platform::kMetadataIndexPagePaths);

    // Takes in every change the kernel has reported so far.
    void processReports();
    // Writes the index now, when it has changed since it was last written.
    bool save(QString *error);

    const FolderIndex *index() const { return m_index.get(); }
    const FolderWatches *watches() const { return m_watches.get(); }
    const platform::SearchScope &scope() const { return m_scope; }
    QString indexFile() const { return m_indexFile; }

    // How the index came to be, for the log and the figures.
    struct Preparation {
        bool loaded = false; // from disk, then checked; else built
        qint64 milliseconds = 0;
        QString loadFailure;
    };
    Preparation preparation() const { return m_preparation; }

signals:
    void ready();

private:
    void prepare();
    void adopt(std::shared_ptr<std::optional<FolderIndex>> prepared, Preparation preparation);
    void handleReports(const char *buffer, ssize_t length, bool *checkEverything);
    void changed();
    void periodicCheck();
    void mountsChanged();

    KeeperSettings m_settings;
    platform::SearchScope m_scope;
    QString m_indexFile;
    std::unique_ptr<FolderWatches> m_watches;
    std::unique_ptr<FolderIndex> m_index;
    std::unique_ptr<IndexUpdater> m_updater;
    std::unique_ptr<QSocketNotifier> m_reports;
    std::unique_ptr<QSocketNotifier> m_mounts;
    int m_mountsDescriptor = -1;
    QTimer m_checkTimer;
    QTimer m_saveTimer;
    QElapsedTimer m_unsavedSince;
    bool m_unsaved = false;
    EntryId m_uncheckedCursor = 0;
    Preparation m_preparation;
    std::jthread m_preparing;
    std::shared_ptr<int> m_lifetime = std::make_shared<int>();
};

} // namespace mdindex
