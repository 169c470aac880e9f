#include "platform/metadata/NSMetadataQuery.h"

#include "platform/metadata/DirectoryWalker.h"
#include "platform/metadata/EntryMatcher.h"
#include "platform/metadata/SearchScope.h"

#include <QByteArrayView>

#include <atomic>
#include <chrono>
#include <mutex>

// What the gathering thread hands to the main thread.
struct NSMetadataQuery::Gathering {
    std::mutex mutex;
    QList<NSMetadataItem> news; // found, not yet delivered
    bool finished = false;
    std::atomic<bool> wakeQueued = false; // one wake-up waits in the main thread's queue
};

NSMetadataQuery::NSMetadataQuery()
{
    m_batchTimer.setSingleShot(true);
    QObject::connect(&m_batchTimer, &QTimer::timeout, &m_batchTimer, [this] {
        if (const std::shared_ptr<Gathering> gathering = m_currentGathering)
            deliverProgress(gathering);
    });
}

NSMetadataQuery::~NSMetadataQuery()
{
    stopQuery();
}

void NSMetadataQuery::setPredicate(std::optional<NSPredicate> predicate)
{
    m_predicate = std::move(predicate);
}

void NSMetadataQuery::setSearchScopes(const QStringList &scopes)
{
    m_searchScopes = scopes;
}

void NSMetadataQuery::setNotificationBatchingInterval(double seconds)
{
    m_batchingInterval = qMax(0.0, seconds);
}

bool NSMetadataQuery::refuseStart(const QString &reason)
{
    m_startFailure = reason;
    return false;
}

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
    m_started = true;
    m_gathering = true;
    m_stopped = false;
    const auto gathering = std::make_shared<Gathering>();
    m_currentGathering = gathering;
    m_thread = std::jthread([this, gathering, matcher = std::move(*compiled.matcher),
                             folders = platform::scopeFoldersFromEnvironment()](std::stop_token stop) {
        const platform::SearchScope scope = platform::localComputerScope(folders);
        platform::walkDirectories(scope, matcher, stop, [&](std::string &&path, platform::ItemKind kind) {
            // File names are UTF-8 to Qt 6; a path that is not could not name
            // its file again, so it is no result.
            if (!QByteArrayView(path).isValidUtf8())
                return;
            NSMetadataItem item(QString::fromUtf8(path), platform::kindName(kind));
            {
                const std::lock_guard lock(gathering->mutex);
                gathering->news.append(std::move(item));
            }
            wake(gathering);
        });
        {
            const std::lock_guard lock(gathering->mutex);
            gathering->finished = true;
        }
        wake(gathering);
    });
    post(NSMetadataQueryDidStartGatheringNotification);
    return true;
}

void NSMetadataQuery::stopQuery()
{
    if (!m_started)
        return;
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
    m_batchTimer.stop();
    m_currentGathering.reset();
    m_started = false;
    m_gathering = false;
    m_stopped = true;
}

// Gathering thread: one queued call at a time tells the main thread to look.
void NSMetadataQuery::wake(const std::shared_ptr<Gathering> &gathering)
{
    if (gathering->wakeQueued.exchange(true))
        return;
    QMetaObject::invokeMethod(
        &m_batchTimer, [this, gathering] { deliverNews(gathering); }, Qt::QueuedConnection);
}

void NSMetadataQuery::deliverNews(const std::shared_ptr<Gathering> &gathering)
{
    if (gathering != m_currentGathering)
        return; // late news of a stopped gathering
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
        const std::lock_guard lock(gathering->mutex);
        news.swap(gathering->news);
    }
    if (news.isEmpty())
        return true;
    m_results.append(news);
    return post(NSMetadataQueryGatheringProgressNotification) && m_currentGathering == gathering;
}

void NSMetadataQuery::finish(const std::shared_ptr<Gathering> &gathering)
{
    m_batchTimer.stop();
    m_thread.join(); // it has nothing left to do but return
    if (!deliverProgress(gathering))
        return;
    m_gathering = false;
    post(NSMetadataQueryDidFinishGatheringNotification);
}

bool NSMetadataQuery::post(const NSNotificationName &name)
{
    const std::weak_ptr<int> alive = m_lifetime;
    NSNotificationCenter::defaultCenter()->postNotificationName(name, this);
    return !alive.expired();
}

QString platform::queryStartFailure(const NSMetadataQuery &query)
{
    return query.m_startFailure;
}
