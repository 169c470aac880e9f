#pragma once
// The metadata service's index over its life: loaded from disk and checked,
// or built, on a thread of its own while the service answers "not ready";
// then kept fresh on the main thread from the kernel's reports (a mark per
// file system where the kernel allows it, else a watch per folder while the
// budget lasts); saved a few seconds after changes settle; built anew when
// the mounts change. Nothing runs while nothing changes. A search first takes
// in the reports that came in before it, then looks on the disk at the
// folders it covers that nothing reports on (past the watch budget, or
// unreadable) and at roots that did not exist yet, so a change made before a
// search is seen by it wherever it was made.

#include "desktop/mdindex/FolderIndex.h"
#include "desktop/mdindex/FolderWatches.h"
#include "desktop/mdindex/FileSystemMarks.h"
#include "desktop/mdindex/IndexUpdater.h"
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
    bool fileSystemMarks = true;           // where the kernel allows them; else watches only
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
    // Whether a mark reports the changes of every folder of the roots that
    // have one (for the figures and the log).
    bool marksFileSystems() const { return m_marksFileSystems; }
    // Writes the index now, when it has changed since it was last written.
    bool save(QString *error);

    const FolderIndex *index() const { return m_index.get(); }
    const FolderWatches *watches() const { return m_watches.get(); }
    const platform::SearchScope &scope() const { return m_scope; }
    QString indexFile() const { return m_indexFile; }

    // What the index cannot vouch for (see the bus interface's Limits).
    struct Limits {
        size_t unreadableFolders = 0;
        size_t unwatchedFolders = 0;
    };
    Limits limits() const;

    // How the index came to be, for the log and the figures.
    struct Preparation {
        bool loaded = false; // from disk, then checked; else built
        qint64 milliseconds = 0;
        QString loadFailure;
    };
    Preparation preparation() const { return m_preparation; }

signals:
    void ready();
    // Either count of limits() went from none to some, or back.
    void limitsChanged(mdindex::IndexKeeper::Limits limits);

private:
    void prepare();
    void adopt(std::shared_ptr<std::optional<FolderIndex>> prepared, Preparation preparation);
    // Gives the folders without a watch theirs after a build or a restart,
    // nearest the roots first, a slice per turn of the event loop, until
    // the budget is spent.
    void watchMore();
    void processWatchReports();
    void processMarkReports();
    // A change the mark reported in the folder at that path: the index's
    // entry of that folder looks at the name, or, where the index does not
    // hold the folder (it came meanwhile), the nearest folder it holds is
    // read again.
    void reconcileReported(const std::string &folder, const std::string &name);
    void changed();
    // Tells, once, when a limit comes or goes.
    void noteLimits();
    void mountsChanged();

    KeeperSettings m_settings;
    platform::SearchScope m_scope;
    QString m_indexFile;
    std::unique_ptr<FolderWatches> m_watches;
    std::unique_ptr<FileSystemMarks> m_marks;
    bool m_marksFileSystems = false;
    std::unique_ptr<FolderIndex> m_index;
    std::unique_ptr<IndexUpdater> m_updater;
    std::unique_ptr<QSocketNotifier> m_reports;
    std::unique_ptr<QSocketNotifier> m_markReports;
    std::unique_ptr<QSocketNotifier> m_mounts;
    int m_mountsDescriptor = -1;
    QTimer m_saveTimer;
    QElapsedTimer m_unsavedSince;
    bool m_unsaved = false;
    Preparation m_preparation;
    Limits m_toldLimits;
    std::vector<EntryId> m_watchQueue; // what watchMore has yet to watch, from m_watchNext on
    size_t m_watchNext = 0;
    std::jthread m_preparing;
    std::shared_ptr<int> m_lifetime = std::make_shared<int>();
};

} // namespace mdindex
