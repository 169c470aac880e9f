/*
 * Gathers results from the metadata service's index when only folders can match, and otherwise, or
 * when the service fails, from a walk on a separate thread. Both sources put items into the shared
 * Gathering under its mutex; the main thread moves them into m_results in timed batches and posts
 * the notifications. Replies and queued calls carry the gathering they belong to and are dropped
 * when it is no longer m_currentGathering. Observers may stop, restart or destroy the query, so
 * code that runs after a post checks for that first.
 */
#include "platform/metadata/NSMetadataQuery.h"

#include "MetadataIndexProxy.h"
#include "platform/bus/DesktopBus.h"
#include "platform/metadata/DirectoryWalker.h"
#include "platform/metadata/EntryMatcher.h"
#include "platform/metadata/MetadataIndexContract.h"
#include "platform/metadata/SearchScope.h"

#include <QByteArrayView>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>

#include <atomic>
#include <chrono>
#include <mutex>

// What one gathering looks for, and what its walk hands to the main thread.
struct NSMetadataQuery::Gathering {
    Gathering(platform::EntryMatcher m, std::vector<std::string> f) : matcher(std::move(m)), folders(std::move(f)) {}

    const platform::EntryMatcher matcher;
    const std::vector<std::string> folders; // of the scope; empty: the local computer
    // The walking threads read this without the mutex, so nothing may be inserted once startWalk
    // has been called.
    std::unordered_set<std::string> fromIndex; // paths the service gave, main thread until a walk starts

    // Guards news, finished and unreadableFolders.
    std::mutex mutex;
    QList<NSMetadataItem> news; // found, not yet delivered
    bool finished = false;
    size_t unreadableFolders = 0;
    std::atomic<bool> wakeQueued = false; // one wake-up waits in the main thread's queue
};

namespace {

// A result as the walk makes it: a path that is no UTF-8 could not name its
// file again, so it is no result.
std::optional<NSMetadataItem> resultItem(std::string_view path, platform::ItemKind kind)
{
    if (!QByteArrayView(path).isValidUtf8())
        return std::nullopt;
    return NSMetadataItem(QString::fromUtf8(path.data(), qsizetype(path.size())), platform::kindName(kind));
}

} // namespace

NSMetadataQuery::NSMetadataQuery()
{
    m_batchTimer.setSingleShot(true);
    QObject::connect(&m_batchTimer, &QTimer::timeout, &m_batchTimer, [this] {
        // The local copy keeps the gathering alive if an observer stops the query during the
        // delivery.
        if (const std::shared_ptr<Gathering> gathering = m_currentGathering)
            deliverProgress(gathering);
    });
}

NSMetadataQuery::~NSMetadataQuery()
{
    // Joins the walk while the members its thread uses still exist.
    stopQuery();
}

void NSMetadataQuery::setPredicate(std::optional<NSPredicate> predicate)
{
    // A running gathering keeps the matcher compiled at its start; a new predicate counts from the
    // next start.
    m_predicate = std::move(predicate);
}

void NSMetadataQuery::setSearchScopes(const QStringList &scopes)
{
    m_searchScopes = scopes;
}

void NSMetadataQuery::setNotificationBatchingInterval(double seconds)
{
    // Negative values become 0, which delivers on the next pass of the event loop; 0.25 gives
    // batches 250 ms apart. A timer already running keeps its old interval.
    m_batchingInterval = qMax(0.0, seconds);
}

bool NSMetadataQuery::refuseStart(const QString &reason)
{
    m_startFailure = reason;
    return false;
}

// All checks come before the first change of state, so a refused start leaves earlier results and
// a running gathering as they were.
bool NSMetadataQuery::startQuery()
{
    if (m_started)
        return refuseStart(QStringLiteral("the query is running already"));
    if (!m_predicate)
        return refuseStart(QStringLiteral("the query has no predicate"));
    for (const QString &scope : std::as_const(m_searchScopes)) {
        if (scope != NSMetadataQueryLocalComputerScope)
            return refuseStart(QStringLiteral("the search scope \"%1\" is not supported").arg(scope));
    }
    platform::CompiledEntryMatcher compiled = platform::EntryMatcher::compile(*m_predicate);
    if (!compiled.matcher)
        return refuseStart(compiled.error);

    m_startFailure.clear();
    m_results.clear();
    m_unreadableFolders = 0;
    m_started = true;
    m_gathering = true;
    m_stopped = false;
    // The folders are taken from the environment once, so the index and a later walk start from
    // the same list.
    const auto gathering =
        std::make_shared<Gathering>(std::move(*compiled.matcher), platform::scopeFoldersFromEnvironment());
    // Must be set before news can arrive, since deliverNews drops whatever belongs to another
    // gathering.
    m_currentGathering = gathering;
    // The index holds folders only: where a plain file could match, walk.
    if (gathering->matcher.matchesFoldersOnly())
        askIndex(gathering, 0);
    else
        startWalk(gathering);
    // Replies and wake-ups arrive through the event loop, so no progress is posted ahead of this.
    // An observer may destroy the query here, hence no member is used afterwards.
    post(NSMetadataQueryDidStartGatheringNotification);
    return true;
}

// Requests one page: after is 0 for the first and then the position the previous answer returned.
// Whatever prevents the request leads to a walk instead.
void NSMetadataQuery::askIndex(const std::shared_ptr<Gathering> &gathering, quint32 after)
{
    QDBusConnection bus = platform::desktopBus();
    if (!bus.isConnected())
        return startWalk(gathering);
    QByteArrayList names;
    for (const std::string &name : gathering->matcher.names())
        names.append(QByteArray(name.data(), qsizetype(name.size())));
    QStringList kinds;
    for (const platform::ItemKind kind : gathering->matcher.kinds())
        kinds.append(platform::kindName(kind));
    QByteArrayList roots;
    for (const std::string &root : platform::localComputerScope(gathering->folders).roots)
        roots.append(QByteArray(root.data(), qsizetype(root.size())));
    // The service refuses a request with more roots than the limit, so asking would only delay the
    // walk.
    if (roots.isEmpty() || roots.size() > platform::kMetadataIndexMaxRoots)
        return startWalk(gathering);

    static const bool registered = [] {
        qDBusRegisterMetaType<QByteArrayList>(); // "aay", the bytes of paths and names
        return true;
    }();
    Q_UNUSED(registered);
    if (!m_index) {
        m_index = std::make_unique<MetadataIndexProxy>(platform::kMetadataIndexService, platform::kMetadataIndexPath, bus);
        m_index->setTimeout(platform::kMetadataIndexTimeoutMs);
    }
    // The previous watcher was released by indexAnswered, so this assignment does not delete one
    // inside its own signal.
    m_indexCall = std::make_unique<QDBusPendingCallWatcher>(m_index->Search(names, kinds, roots, after));
    QObject::connect(m_indexCall.get(), &QDBusPendingCallWatcher::finished, &m_batchTimer,
                     [this, gathering](QDBusPendingCallWatcher *call) { indexAnswered(gathering, call); });
}

void NSMetadataQuery::indexAnswered(const std::shared_ptr<Gathering> &gathering, QDBusPendingCallWatcher *call)
{
    if (gathering != m_currentGathering || call != m_indexCall.get())
        return;
    // Deletion is deferred, so call can still be read below, and m_indexCall is free for the next
    // request.
    m_indexCall.release()->deleteLater(); // inside its own signal
    const QDBusPendingReply<uint, QByteArrayList, uint> reply = *call;
    using Status = platform::MetadataIndexStatus;
    // An error, such as a timeout or a service that is not running, counts as NotReady; a status
    // value unknown here leads to the walk as well.
    const Status status = reply.isError() ? Status::NotReady : Status(reply.argumentAt<0>());
    if (status != Status::Complete && status != Status::More) {
        m_index.reset();
        return startWalk(gathering); // what the service gave stays; the walk leaves it out
    }
    QList<NSMetadataItem> found;
    for (const QByteArray &path : reply.argumentAt<1>()) {
        const std::string_view bytes(path.constData(), size_t(path.size()));
        const std::string_view name = bytes.substr(bytes.rfind('/') + 1);
        // Records the path for a later walk to leave out, and skips one that an earlier page
        // already gave.
        if (!gathering->fromIndex.emplace(bytes).second)
            continue;
        // The index holds folders only, hence true: "/opt/Foo.app" gives the name "Foo.app" and so
        // an Application.
        if (std::optional<NSMetadataItem> item = resultItem(bytes, platform::kindOfEntry(name, true)))
            found.append(std::move(*item));
    }
    {
        const std::lock_guard lock(gathering->mutex);
        gathering->news.append(std::move(found));
    }
    if (status == Status::More)
        askIndex(gathering, reply.argumentAt<2>());
    else
        askIndexLimits(gathering);
    // Comes last because it can reach the finish and run observers, which may destroy the query.
    deliverNews(gathering);
}

// The gathering is marked finished only in this reply, so the finish notification waits for the
// count of unreadable folders.
void NSMetadataQuery::askIndexLimits(const std::shared_ptr<Gathering> &gathering)
{
    m_indexCall = std::make_unique<QDBusPendingCallWatcher>(m_index->Limits());
    QObject::connect(m_indexCall.get(), &QDBusPendingCallWatcher::finished, &m_batchTimer,
                     [this, gathering](QDBusPendingCallWatcher *call) {
                         if (gathering != m_currentGathering || call != m_indexCall.get())
                             return;
                         m_indexCall.release()->deleteLater(); // inside its own signal
                         m_index.reset();
                         const QDBusPendingReply<uint, uint> reply = *call;
                         {
                             const std::lock_guard lock(gathering->mutex);
                             // A failed reply costs only the count: the paths are complete by now,
                             // so the gathering still finishes, with 0.
                             gathering->unreadableFolders = reply.isError() ? 0 : reply.argumentAt<0>();
                             gathering->finished = true;
                         }
                         deliverNews(gathering);
                     });
}

void NSMetadataQuery::startWalk(const std::shared_ptr<Gathering> &gathering)
{
    // The thread holds its own reference to the gathering, but uses the query through a bare
    // pointer, so it must be joined before the query goes away.
    m_thread = std::jthread([this, gathering](std::stop_token stop) {
        const platform::SearchScope scope = platform::localComputerScope(gathering->folders);
        const size_t unreadable = platform::walkDirectories(scope, gathering->matcher, stop, [&](std::string &&path, platform::ItemKind kind) {
            if (gathering->fromIndex.contains(path))
                return;
            // The item is built before the lock is taken, so the workers hold each other up only
            // for the append.
            std::optional<NSMetadataItem> item = resultItem(path, kind);
            if (!item)
                return;
            {
                const std::lock_guard lock(gathering->mutex);
                gathering->news.append(std::move(*item));
            }
            wake(gathering);
        });
        {
            // walkDirectories has returned, so no worker can add news after finished is set.
            const std::lock_guard lock(gathering->mutex);
            gathering->unreadableFolders = unreadable;
            gathering->finished = true;
        }
        wake(gathering);
    });
}

void NSMetadataQuery::stopQuery()
{
    if (!m_started)
        return;
    if (m_thread.joinable()) {
        // Waiting here cannot deadlock: the workers never wait for the main thread, and the mutex
        // is not held during a join.
        m_thread.request_stop();
        m_thread.join();
    }
    m_indexCall.reset();
    m_index.reset();
    m_batchTimer.stop();
    // A call to deliverNews may still be queued; from here on it finds another gathering, or none,
    // and returns.
    m_currentGathering.reset();
    m_started = false;
    m_gathering = false;
    m_stopped = true;
}

// Gathering thread: one queued call at a time tells the main thread to look.
void NSMetadataQuery::wake(const std::shared_ptr<Gathering> &gathering)
{
    // Only the caller that changes the flag from false queues a call, so a thousand results found
    // before the main thread looks cost one event.
    if (gathering->wakeQueued.exchange(true))
        return;
    QMetaObject::invokeMethod(
        &m_batchTimer, [this, gathering] { deliverNews(gathering); }, Qt::QueuedConnection);
}

void NSMetadataQuery::deliverNews(const std::shared_ptr<Gathering> &gathering)
{
    if (gathering != m_currentGathering)
        return; // late news of a stopped gathering
    // Must come before finished is read. Cleared afterwards, it could swallow a wake-up sent
    // between the two, and the end of the walk would go unnoticed.
    gathering->wakeQueued = false; // from here on, new results wake us again
    bool finished = false;
    {
        const std::lock_guard lock(gathering->mutex);
        finished = gathering->finished;
    }
    if (finished)
        return finish(gathering);
    // Results wait for the batch: one progress notification per interval.
    if (!m_batchTimer.isActive())
        m_batchTimer.start(std::chrono::milliseconds(qRound64(m_batchingInterval * 1000)));
}

// False when an observer stopped, restarted or destroyed the query.
bool NSMetadataQuery::deliverProgress(const std::shared_ptr<Gathering> &gathering)
{
    QList<NSMetadataItem> news;
    {
        // The lock is released before posting, because an observer may call stopQuery, which joins
        // workers that could be waiting for this mutex.
        const std::lock_guard lock(gathering->mutex);
        news.swap(gathering->news);
    }
    if (news.isEmpty())
        return true;
    m_results.append(news);
    // The order matters: when post returns false the query is gone and m_currentGathering must not
    // be read.
    return post(NSMetadataQueryGatheringProgressNotification) && m_currentGathering == gathering;
}

void NSMetadataQuery::finish(const std::shared_ptr<Gathering> &gathering)
{
    // What is left is delivered below without waiting for the interval, and no batch may fire
    // after the finish.
    m_batchTimer.stop();
    if (m_thread.joinable())
        m_thread.join(); // it has nothing left to do but return
    if (!deliverProgress(gathering))
        return;
    {
        const std::lock_guard lock(gathering->mutex);
        m_unreadableFolders = qsizetype(gathering->unreadableFolders);
    }
    // Cleared before posting, so observers see isGathering as false and the final folder count;
    // isStarted stays true until stopQuery.
    m_gathering = false;
    post(NSMetadataQueryDidFinishGatheringNotification);
}

bool NSMetadataQuery::post(const NSNotificationName &name)
{
    // A local weak reference outlives the query, so it can tell after the observers have run
    // whether the query was destroyed. On false the caller must return without touching a member.
    const std::weak_ptr<int> alive = m_lifetime;
    NSNotificationCenter::defaultCenter()->postNotificationName(name, this);
    return !alive.expired();
}

QString platform::queryStartFailure(const NSMetadataQuery &query)
{
    return query.m_startFailure;
}

qsizetype platform::unreadableFolderCount(const NSMetadataQuery &query)
{
    // A successful start resets this to 0, and finish sets it just before the last notification.
    return query.m_unreadableFolders;
}
