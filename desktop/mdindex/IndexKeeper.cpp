#include "desktop/mdindex/IndexKeeper.h"

#include "desktop/mdindex/IndexBuild.h"
#include "desktop/mdindex/IndexStore.h"
#include "platform/foundation/SystemLog.h"

#include <algorithm>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace mdindex {

namespace {

using platform::MetadataIndexStatus;

constexpr qint64 kLongestUnsavedMs = 60 * 1000;
// A look at this many folders leaves scratch worth giving back.
constexpr size_t kLargeLook = 4096;

// The build and the check give way to everything else, as a desktop's
// indexer does: the lowest share of the processor and of the disk that still
// makes progress on a busy machine. For the calling thread and the workers it
// starts, which inherit both.
void runInBackground()
{
    ::setpriority(PRIO_PROCESS, pid_t(::gettid()), 19);
    constexpr int kWhoProcess = 1;
    constexpr int kClassBestEffort = 2;
    constexpr int kClassShift = 13;
    constexpr int kLowestLevel = 7;
    ::syscall(SYS_ioprio_set, kWhoProcess, 0, (kClassBestEffort << kClassShift) | kLowestLevel);
}

// A move the kernel reported the first half of.
struct PendingMove {
    quint32 cookie = 0;
    EntryId entry = 0;
    EntryId parent = 0;
    std::string name;
};

} // namespace

IndexKeeper::IndexKeeper(KeeperSettings settings, QObject *parent)
    : QObject(parent), m_settings(std::move(settings))
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(m_settings.saveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] {
        QString error;
        if (!save(&error))
            NSLogLine(QStringLiteral("Could not save the metadata index: ") + error);
    });
}

IndexKeeper::~IndexKeeper()
{
    if (m_preparing.joinable()) {
        m_preparing.request_stop();
        m_preparing.join();
    }
    if (m_mountsDescriptor >= 0)
        ::close(m_mountsDescriptor);
}

void IndexKeeper::start()
{
    m_scope = platform::localComputerScope(m_settings.scopeFolders);
    m_indexFile = m_settings.indexFile.isEmpty() ? indexFilePath(m_scope) : m_settings.indexFile;
    // The kernel tells of a changed mount table by an exceptional condition.
    m_mountsDescriptor = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (m_mountsDescriptor >= 0) {
        m_mounts = std::make_unique<QSocketNotifier>(m_mountsDescriptor, QSocketNotifier::Exception);
        connect(m_mounts.get(), &QSocketNotifier::activated, this, &IndexKeeper::mountsChanged);
    }
    prepare();
}

void IndexKeeper::prepare()
{
    if (m_preparing.joinable()) {
        m_preparing.request_stop();
        m_preparing.join();
    }
    m_reports.reset();
    m_markReports.reset();
    m_watchQueue = {};
    m_updater.reset();
    m_index.reset();
    m_watches = std::make_unique<FolderWatches>(m_settings.watchLimit);
    // Marked before anything is read, so that whatever changes after the
    // read is reported.
    m_marks.reset();
    m_marksFileSystems = false;
    if (m_settings.fileSystemMarks) {
        m_marks = std::make_unique<FileSystemMarks>();
        for (const std::string &root : m_scope.roots)
            m_marksFileSystems = m_marks->mark(root) || m_marksFileSystems;
    }

    FolderWatches *watches = m_watches.get();
    FileSystemMarks *marks = m_marks.get();
    m_preparing = std::jthread([this, watches, marks, scope = m_scope, file = m_indexFile,
                                background = m_settings.background](std::stop_token stop) {
        if (background)
            runInBackground();
        QElapsedTimer clock;
        clock.start();
        Preparation preparation;
        auto prepared = std::make_shared<std::optional<FolderIndex>>();
        if (std::optional<FolderIndex> loaded = loadIndex(file, scope, &preparation.loadFailure)) {
            IndexUpdater updater(*loaded, *watches, marks, scope);
            if (updater.checkAll(stop)) {
                *prepared = std::move(loaded);
                preparation.loaded = true;
            }
        }
        if (!*prepared && !stop.stop_requested())
            *prepared = buildIndex(scope, marks, stop);
        preparation.milliseconds = clock.elapsed();
        if (stop.stop_requested())
            return;
        QMetaObject::invokeMethod(this, [this, prepared, preparation] { adopt(prepared, preparation); },
                                  Qt::QueuedConnection);
    });
}

void IndexKeeper::adopt(std::shared_ptr<std::optional<FolderIndex>> prepared, Preparation preparation)
{
    if (m_preparing.joinable())
        m_preparing.join();
    if (!*prepared)
        return;
    m_index = std::make_unique<FolderIndex>(std::move(**prepared));
    prepared->reset();
    // The build's and the load's scratch (the workers' records and names,
    // the file's bytes) is freed by now, but the allocator keeps it for the
    // threads that are gone: it goes back to the system, as the service
    // keeps running for the whole session.
    ::malloc_trim(0);
    m_updater = std::make_unique<IndexUpdater>(*m_index, *m_watches, m_marks.get(), m_scope);
    m_preparation = preparation;
    if (m_watches->descriptor() >= 0) {
        m_reports = std::make_unique<QSocketNotifier>(m_watches->descriptor(), QSocketNotifier::Read);
        connect(m_reports.get(), &QSocketNotifier::activated, this, &IndexKeeper::processWatchReports);
    }
    if (m_marksFileSystems) {
        m_markReports = std::make_unique<QSocketNotifier>(m_marks->descriptor(), QSocketNotifier::Read);
        connect(m_markReports.get(), &QSocketNotifier::activated, this, &IndexKeeper::processMarkReports);
    }
    // What changed while the index was made is reported by now.
    processReports();
    changed();
    emit ready();
    m_watchQueue = m_updater->unwatchedNearestFirst();
    m_watchNext = 0;
    watchMore();
}

void IndexKeeper::watchMore()
{
    if (!m_index || m_watchQueue.empty())
        return;
    // A slice at a time, so that searches are answered in between.
    constexpr size_t kFoldersPerSlice = 4096;
    const size_t end = std::min(m_watchQueue.size(), m_watchNext + kFoldersPerSlice);
    const std::vector<EntryId> slice(m_watchQueue.begin() + qsizetype(m_watchNext), m_watchQueue.begin() + qsizetype(end));
    m_watchNext = end;
    const size_t changesBefore = m_updater->changes();
    const bool budgetLeft = m_updater->watchFolders(slice);
    if (m_updater->changes() != changesBefore)
        changed();
    else
        noteLimits();
    if (budgetLeft && m_watchNext < m_watchQueue.size()) {
        QTimer::singleShot(0, this, &IndexKeeper::watchMore);
        return;
    }
    m_watchQueue = {};
    ::malloc_trim(0); // the slices' scratch, as after a build
}

void IndexKeeper::processReports()
{
    processWatchReports();
    processMarkReports();
}

void IndexKeeper::processWatchReports()
{
    if (!m_index || m_watches->descriptor() < 0)
        return;
    const size_t changesBefore = m_updater->changes();
    alignas(inotify_event) char buffer[64 * 1024];
    bool checkEverything = false;
    PendingMove pending;
    const auto settle = [&] {
        if (pending.entry)
            m_updater->reconcile(pending.parent, pending.name); // moved out of sight
        pending = {};
    };
    for (;;) {
        const ssize_t length = ::read(m_watches->descriptor(), buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t offset = 0; offset < length;) {
            const auto *report = reinterpret_cast<const inotify_event *>(buffer + offset);
            offset += ssize_t(sizeof(inotify_event) + report->len);
            if (report->mask & IN_Q_OVERFLOW) {
                checkEverything = true;
                continue;
            }
            if (report->mask & IN_IGNORED) {
                settle();
                m_watches->ended(report->wd);
                for (const EntryId id : m_index->entriesWithWatch(report->wd)) {
                    m_index->setWatch(id, kNoWatch);
                    if (const EntryId parent = m_index->entry(id).parent)
                        m_updater->reconcile(parent, std::string(m_index->name(id)));
                    else
                        m_updater->reread(id);
                }
                continue;
            }
            if (report->mask & IN_MOVE_SELF) {
                const std::vector<EntryId> moved = m_index->entriesWithWatch(report->wd);
                if (std::any_of(moved.begin(), moved.end(), [&](EntryId id) { return !m_index->entry(id).parent; }))
                    checkEverything = true; // a root went elsewhere
                continue;
            }
            if (report->mask & IN_ATTRIB) {
                // A folder that could not be read may be readable now (its
                // permissions changed, its modification time did not).
                for (const EntryId folder : m_index->entriesWithWatch(report->wd)) {
                    const EntryId changed = report->len == 0 ? folder : m_index->child(folder, report->name);
                    if (changed && (m_index->entry(changed).flags & Unread)) {
                        settle();
                        m_updater->checkFolder(changed);
                    }
                }
                continue;
            }
            // Plain files are not indexed.
            if (!(report->mask & IN_ISDIR) || report->len == 0)
                continue;
            const std::string name(report->name);
            const std::vector<EntryId> folders = m_index->entriesWithWatch(report->wd);
            if (report->mask & IN_MOVED_FROM) {
                settle();
                for (const EntryId folder : folders) {
                    if (const EntryId child = m_index->child(folder, name)) {
                        pending = {report->cookie, child, folder, name};
                        break;
                    }
                }
                continue;
            }
            if ((report->mask & IN_MOVED_TO) && pending.entry && pending.cookie == report->cookie) {
                const bool moved = !folders.empty() && m_updater->move(pending.entry, folders.front(), name);
                if (!moved) {
                    m_updater->reconcile(pending.parent, pending.name);
                    for (const EntryId folder : folders)
                        m_updater->reconcile(folder, name);
                }
                pending = {};
                continue;
            }
            settle();
            for (const EntryId folder : folders)
                m_updater->reconcile(folder, name);
        }
    }
    settle();
    if (checkEverything)
        m_updater->checkAll({});
    if (m_updater->changes() != changesBefore)
        changed();
}

IndexKeeper::Limits IndexKeeper::limits() const
{
    if (!m_index)
        return {};
    return {m_index->unreadCount(), m_index->unwatchedCount()};
}

void IndexKeeper::noteLimits()
{
    const Limits now = limits();
    const bool unreadableCame = now.unreadableFolders && !m_toldLimits.unreadableFolders;
    const bool unwatchedCame = now.unwatchedFolders && !m_toldLimits.unwatchedFolders;
    if (unreadableCame)
        NSLogLine(QStringLiteral("The metadata index cannot read %1 folders: what they hold is not found.")
                      .arg(now.unreadableFolders));
    if (unwatchedCame)
        NSLogLine(QStringLiteral("The metadata index has no watch on %1 folders (it takes at most %2 watches, and "
                                 "network file systems report no changes): every search looks at them on the disk first.")
                      .arg(now.unwatchedFolders)
                      .arg(m_watches->limit()));
    const bool changedKind = bool(now.unreadableFolders) != bool(m_toldLimits.unreadableFolders)
        || bool(now.unwatchedFolders) != bool(m_toldLimits.unwatchedFolders);
    m_toldLimits = now;
    if (changedKind)
        emit limitsChanged(now);
}

void IndexKeeper::changed()
{
    noteLimits();
    m_unsaved = true;
    if (!m_unsavedSince.isValid())
        m_unsavedSince.start();
    // Saved once changes settle, and at least once a minute while they do not.
    if (m_unsavedSince.elapsed() >= kLongestUnsavedMs)
        m_saveTimer.start(0);
    else
        m_saveTimer.start();
}

bool IndexKeeper::save(QString *error)
{
    if (!m_index || !m_unsaved)
        return true;
    if (!saveIndex(*m_index, m_scope, m_indexFile, error))
        return false;
    m_unsaved = false;
    m_unsavedSince.invalidate();
    return true;
}

void IndexKeeper::processMarkReports()
{
    if (!m_index || !m_marksFileSystems)
        return;
    const size_t changesBefore = m_updater->changes();
    bool checkEverything = false;
    // A report names its folder by the path it has when the report is read,
    // after every rename queued so far: renames are taken in first, so that
    // the index holds those paths when the other reports are.
    std::vector<MarkReport> made;
    m_marks->readReports([&](const MarkReport &report) {
        switch (report.kind) {
        case MarkReport::Kind::Overflow:
            checkEverything = true;
            break;
        case MarkReport::Kind::Changed:
            made.push_back(report);
            break;
        case MarkReport::Kind::Renamed: {
            bool fromExact = false;
            bool toExact = false;
            const EntryId from = m_updater->nearestEntry(report.folder, &fromExact);
            const EntryId to = m_updater->nearestEntry(report.toFolder, &toExact);
            const EntryId moved = from && fromExact ? m_index->child(from, report.name) : 0;
            if (!moved || !to || !toExact || !m_updater->move(moved, to, report.toName)) {
                reconcileReported(report.folder, report.name);
                reconcileReported(report.toFolder, report.toName);
            }
            break;
        }
        case MarkReport::Kind::Unknown:
            break; // a folder gone since: its removal is reported to its parent
        }
    });
    for (const MarkReport &report : made)
        reconcileReported(report.folder, report.name);
    if (checkEverything)
        m_updater->checkAll({});
    if (m_updater->changes() != changesBefore)
        changed();
}

void IndexKeeper::reconcileReported(const std::string &folder, const std::string &name)
{
    if (folder.empty())
        return;
    bool exact = false;
    const EntryId entry = m_updater->nearestEntry(folder, &exact);
    if (!entry)
        return; // outside the scope
    if (exact)
        m_updater->reconcile(entry, name);
    else
        m_updater->reread(entry);
}

void IndexKeeper::mountsChanged()
{
    platform::SearchScope scope = platform::localComputerScope(m_settings.scopeFolders);
    if (scope.roots == m_scope.roots && scope.mountPoints == m_scope.mountPoints)
        return;
    // Another set of file systems: the index of this one is built or loaded anew.
    QString error;
    save(&error);
    m_scope = std::move(scope);
    m_indexFile = m_settings.indexFile.isEmpty() ? indexFilePath(m_scope) : m_settings.indexFile;
    m_unsaved = false;
    prepare();
}

SearchAnswer IndexKeeper::search(const QByteArrayList &names, const QStringList &kinds, const QByteArrayList &roots,
                                 quint32 after, int pagePaths)
{
    SearchAnswer answer;
    answer.next = after;
    if (!m_index)
        return answer; // not ready
    answer.status = MetadataIndexStatus::NotCovered;
    // Without a kind, plain files could match, and the index has none.
    if (kinds.isEmpty())
        return answer;
    bool applications = false;
    bool folders = false;
    for (const QString &kind : kinds) {
        if (kind == QLatin1String("Application"))
            applications = true;
        else if (kind == QLatin1String("Folder"))
            folders = true;
        else
            return answer;
    }
    processReports();

    std::vector<EntryId> rootEntries;
    for (const QByteArray &root : roots) {
        const EntryId entry = m_updater->entryAtPath(std::string_view(root.constData(), size_t(root.size())));
        if (!entry)
            return answer;
        rootEntries.push_back(entry);
    }
    // A folder nothing reports on may have changed since it was last looked
    // at: the first page looks at each such folder the search covers.
    if (after == 0) {
        const size_t changesBefore = m_updater->changes();
        if (m_updater->checkUncovered(rootEntries) >= kLargeLook)
            ::malloc_trim(0); // the look's scratch, as after a build
        if (m_updater->changes() != changesBefore)
            changed();
        if (!std::all_of(rootEntries.begin(), rootEntries.end(), [&](EntryId id) { return m_index->isLive(id); }))
            return answer; // a root went meanwhile
    }

    answer.status = MetadataIndexStatus::Complete;
    std::optional<std::string_view> name;
    for (const QByteArray &wanted : names) {
        const std::string_view bytes(wanted.constData(), size_t(wanted.size()));
        if (name && *name != bytes)
            return answer; // no folder has two names
        name = bytes;
    }
    if (applications && folders)
        return answer; // nor two kinds

    const auto matches = [&](EntryId id) {
        if (!m_index->isLive(id) || !m_index->entry(id).parent || m_index->isApplication(id) != applications
            || (name && m_index->name(id) != *name))
            return false;
        for (EntryId at = m_index->entry(id).parent; at; at = m_index->entry(at).parent) {
            if (std::find(rootEntries.begin(), rootEntries.end(), at) != rootEntries.end())
                return true;
        }
        return false;
    };
    std::vector<EntryId> candidates;
    if (name) {
        m_index->forEachNamed(*name, [&](EntryId id) {
            if (id > after)
                candidates.push_back(id);
        });
        std::sort(candidates.begin(), candidates.end());
    }
    const EntryId limit = m_index->idLimit();
    qsizetype pathBytes = 0;
    int looked = 0;
    const auto take = [&](EntryId id) {
        if (answer.paths.size() >= pagePaths || pathBytes >= (1 << 20)
            || looked >= platform::kMetadataIndexPageFolders) {
            answer.status = MetadataIndexStatus::More;
            return false;
        }
        ++looked;
        answer.next = id;
        if (matches(id)) {
            const std::string path = m_index->path(id);
            answer.paths.append(QByteArray(path.data(), qsizetype(path.size())));
            pathBytes += qsizetype(path.size());
        }
        return true;
    };
    if (name) {
        for (const EntryId id : candidates) {
            if (!take(id))
                break;
        }
    } else {
        for (EntryId id = after + 1; id < limit; ++id) {
            if (!take(id))
                break;
        }
    }
    return answer;
}

} // namespace mdindex
