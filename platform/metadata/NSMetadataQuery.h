#pragma once
// The Spotlight metadata query, gathered by walking the local file systems on
// a thread of its own (see DirectoryWalker.h). Everything here is called and
// notified on the main thread, whose Qt event loop must run for the
// notifications to come.
//
// Notifications, posted through the default centre with the query as sender:
// DidStartGathering inside a successful startQuery; GatheringProgress when new
// results have come, at most once per batching interval, the results growing
// only then; at the end of the walk whatever is left comes in one last
// GatheringProgress, immediately followed by DidFinishGathering. The stand-in
// does not watch the file systems after gathering, so its results never
// change then and DidUpdate is never posted; a new scan is a stop and a start.
//
// When no plain file can match and the desktop's metadata service runs
// (MetadataIndexContract.h), the query asks the service's index instead of
// walking; the results, the scope and the notifications are the same. Where
// the service cannot answer (not running, not ready, another scope) the query
// walks, leaving out what the service already gave.

#include "platform/foundation/NotificationCenter.h"
#include "platform/metadata/NSMetadataItem.h"
#include "platform/metadata/NSPredicate.h"

#include <QList>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>
#include <thread>
#include <unordered_set>

class MetadataIndexProxy;
class QDBusPendingCallWatcher;

namespace platform {
class EntryMatcher;
struct SearchScope;
} // namespace platform

inline const QString NSMetadataQueryLocalComputerScope =
    QStringLiteral("NSMetadataQueryLocalComputerScope");

inline const NSNotificationName NSMetadataQueryDidStartGatheringNotification =
    QStringLiteral("NSMetadataQueryDidStartGatheringNotification");
inline const NSNotificationName NSMetadataQueryGatheringProgressNotification =
    QStringLiteral("NSMetadataQueryGatheringProgressNotification");
inline const NSNotificationName NSMetadataQueryDidFinishGatheringNotification =
    QStringLiteral("NSMetadataQueryDidFinishGatheringNotification");
inline const NSNotificationName NSMetadataQueryDidUpdateNotification =
    QStringLiteral("NSMetadataQueryDidUpdateNotification");

class NSMetadataQuery;

namespace platform {
// Why the last startQuery refused to start; empty after a successful start.
QString queryStartFailure(const NSMetadataQuery &query);
// The folders of the scope that this user may not read, as the last gathering
// found them (by the walk, or as the metadata service counts them): what they
// hold is missing from the results. 0 until a gathering finishes.
qsizetype unreadableFolderCount(const NSMetadataQuery &query);
} // namespace platform

class NSMetadataQuery {
public:
    NSMetadataQuery();
    // Stops a running query first.
    ~NSMetadataQuery();
    NSMetadataQuery(const NSMetadataQuery &) = delete;
    NSMetadataQuery &operator=(const NSMetadataQuery &) = delete;

    void setPredicate(std::optional<NSPredicate> predicate);

    // The one scope known is NSMetadataQueryLocalComputerScope, which an empty
    // list also means.
    void setSearchScopes(const QStringList &scopes);

    // Seconds; 1 unless set.
    void setNotificationBatchingInterval(double seconds);

    // Forgets earlier results and starts gathering. False, with nothing
    // started, when the query is running already, has no predicate, or its
    // predicate or scopes cannot be searched (platform::queryStartFailure says why).
    bool startQuery();
    // Ends gathering at once: the thread is stopped and joined, results not yet
    // delivered are dropped, and no notification follows. Results stay.
    void stopQuery();

    bool isStarted() const { return m_started; }     // from start until stop
    bool isGathering() const { return m_gathering; } // from start until the finish
    bool isStopped() const { return m_stopped; }     // after a stop, until the next start

    qsizetype resultCount() const { return m_results.size(); }
    // The item at the index; out of range, an item without attributes.
    NSMetadataItem resultAtIndex(qsizetype index) const { return m_results.value(index); }
    const QList<NSMetadataItem> &results() const { return m_results; }

private:
    struct Gathering;
    friend QString platform::queryStartFailure(const NSMetadataQuery &);
    friend qsizetype platform::unreadableFolderCount(const NSMetadataQuery &);

    bool refuseStart(const QString &reason);
    void askIndex(const std::shared_ptr<Gathering> &gathering, quint32 after);
    void indexAnswered(const std::shared_ptr<Gathering> &gathering, QDBusPendingCallWatcher *call);
    // After the index's last page: what the index could not read, then the finish.
    void askIndexLimits(const std::shared_ptr<Gathering> &gathering);
    void startWalk(const std::shared_ptr<Gathering> &gathering);
    void wake(const std::shared_ptr<Gathering> &gathering);
    void deliverNews(const std::shared_ptr<Gathering> &gathering);
    bool deliverProgress(const std::shared_ptr<Gathering> &gathering);
    void finish(const std::shared_ptr<Gathering> &gathering);
    bool post(const NSNotificationName &name);

    std::optional<NSPredicate> m_predicate;
    QStringList m_searchScopes;
    double m_batchingInterval = 1.0;
    QString m_startFailure;

    bool m_started = false;
    bool m_gathering = false;
    bool m_stopped = false;
    QList<NSMetadataItem> m_results;
    qsizetype m_unreadableFolders = 0;

    std::shared_ptr<Gathering> m_currentGathering;
    std::unique_ptr<MetadataIndexProxy> m_index; // while the service is asked
    std::unique_ptr<QDBusPendingCallWatcher> m_indexCall;
    QTimer m_batchTimer; // also the main thread's mailbox for the gathering thread
    std::jthread m_thread; // declared after the timer it posts to, so it ends first
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(); // expires with the query
};
