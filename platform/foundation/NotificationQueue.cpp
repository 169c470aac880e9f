/*
 * Pending notifications sit in two lists, one per delayed style, and reach the centre through
 * calls queued on the event loop. Enqueueing first drops pending entries the new one replaces,
 * then posts at once or appends to a list and makes sure a delivery is arranged. The ASAP list
 * queues its delivery directly; the idle list waits for the dispatcher's aboutToBlock signal and
 * queues it then. One serial counter covers both lists and tells a delivery where to stop, and the
 * boolean flags keep a burst from queueing the same call repeatedly.
 */
#include "platform/foundation/NotificationQueue.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QObject>
#include <QThread>

namespace {

void assertMainThread()
{
    Q_ASSERT_X(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread(),
               "NSNotificationQueue", "notifications are queued on the main thread only");
}

// Each mask bit adds a condition. A mask of 0 adds none, so everything matches, which is how
// dequeueing without coalescing empties both lists.
bool matches(const NSNotification &a, const NSNotification &b, NSNotificationCoalescing mask)
{
    if ((mask & NSNotificationCoalescingOnName) && a.name != b.name)
        return false;
    if ((mask & NSNotificationCoalescingOnSender) && a.object != b.object)
        return false;
    return true;
}

} // namespace

NSNotificationQueue *NSNotificationQueue::defaultQueue()
{
    // Never destroyed: the event loop may still turn during static destruction.
    static NSNotificationQueue *queue = new NSNotificationQueue(NSNotificationCenter::defaultCenter());
    return queue;
}

NSNotificationQueue::NSNotificationQueue(NSNotificationCenter *center)
    : m_center(center), m_context(std::make_unique<QObject>())
{
}

NSNotificationQueue::~NSNotificationQueue() = default;

void NSNotificationQueue::enqueueNotification(const NSNotification &notification, NSPostingStyle postingStyle,
                                              NSNotificationCoalescing coalesceMask)
{
    assertMainThread();
    // The test for no coalescing is needed because a mask of 0 would match every pending entry.
    // This runs before the style is looked at, so even a notification posted now replaces pending
    // ones.
    if (coalesceMask != NSNotificationNoCoalescing)
        dequeueNotificationsMatching(notification, coalesceMask);
    switch (postingStyle) {
    case NSPostNow:
        m_center->postNotification(notification);
        return;
    case NSPostASAP:
        m_asap.push_back({notification, ++m_serial});
        scheduleASAP();
        return;
    case NSPostWhenIdle:
        m_idle.push_back({notification, ++m_serial});
        watchIdle();
        return;
    }
    Q_ASSERT_X(false, "NSNotificationQueue", "unknown posting style");
}

void NSNotificationQueue::dequeueNotificationsMatching(const NSNotification &notification,
                                                       NSNotificationCoalescing coalesceMask)
{
    removeIf([&](const NSNotification &pending) { return matches(pending, notification, coalesceMask); });
}

void NSNotificationQueue::dequeueNotificationsPassingTest(const std::function<bool(const NSNotification &)> &test)
{
    removeIf(test);
}

void NSNotificationQueue::removeIf(const std::function<bool(const NSNotification &)> &test)
{
    assertMainThread();
    std::erase_if(m_asap, [&](const Entry &entry) { return test(entry.notification); });
    std::erase_if(m_idle, [&](const Entry &entry) { return test(entry.notification); });
}

void NSNotificationQueue::scheduleASAP()
{
    if (m_asapScheduled)
        return;
    m_asapScheduled = true;
    QMetaObject::invokeMethod(
        m_context.get(),
        [this] {
            // Cleared before posting, so that a handler which enqueues again gets a fresh call;
            // cleared afterwards, its entry would be left waiting with nothing scheduled.
            m_asapScheduled = false;
            postPending(m_asap);
        },
        Qt::QueuedConnection);
}

void NSNotificationQueue::watchIdle()
{
    if (m_watchingIdle)
        return;
    // Stays set once the signal is connected, so the connection is made a single time and serves
    // later idle entries too.
    m_watchingIdle = true;
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread());
    if (!dispatcher) {
        // No event loop yet: look again on its first turn.
        QMetaObject::invokeMethod(
            m_context.get(),
            [this] {
                // Without this reset the retry would return at the guard above and never connect.
                m_watchingIdle = false;
                watchIdle();
            },
            Qt::QueuedConnection);
        return;
    }
    // The dispatcher is about to wait for events: the loop is idle. The
    // posting itself goes through the queue of events, so that handlers run
    // as any event handler does, not inside the dispatcher.
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, m_context.get(), [this] {
        if (m_idle.empty() || m_idleScheduled)
            return;
        m_idleScheduled = true;
        QMetaObject::invokeMethod(
            m_context.get(),
            [this] {
                m_idleScheduled = false;
                postPending(m_idle);
            },
            Qt::QueuedConnection);
    });
}

void NSNotificationQueue::postPending(std::deque<Entry> &entries)
{
    // Only what was pending now: what the handlers enqueue waits for the
    // next turn. A handler may also dequeue what is still to come.
    const quint64 last = m_serial;
    while (!entries.empty() && entries.front().serial <= last) {
        // Copied and popped before posting, since the handler may change this list. If last is 7
        // and the handler enqueues number 8, the loop stops in front of it.
        const NSNotification notification = entries.front().notification;
        entries.pop_front();
        m_center->postNotification(notification);
    }
}
