#pragma once
// The notification queue: notifications posted later through a centre,
// either as soon as the event loop gets back to its queue of events, or when
// it has nothing left to do and is about to wait. A new notification can
// take the place of pending ones like it (coalescing), so a burst of the
// same news is posted once. Main thread only, on its event loop.

#include "platform/foundation/NotificationCenter.h"

#include <QtGlobal>

#include <deque>
#include <functional>
#include <memory>

class QObject;

enum NSPostingStyle : quint32 {
    NSPostWhenIdle = 1, // once the event loop has nothing left to do
    NSPostASAP = 2,     // on the event loop's next turn
    NSPostNow = 3,      // at once, after coalescing
};

using NSNotificationCoalescing = quint32;
constexpr NSNotificationCoalescing NSNotificationNoCoalescing = 0;
constexpr NSNotificationCoalescing NSNotificationCoalescingOnName = 1;
constexpr NSNotificationCoalescing NSNotificationCoalescingOnSender = 2;

class NSNotificationQueue
{
public:
    // The main thread's queue, posting to the default centre.
    static NSNotificationQueue *defaultQueue();

    explicit NSNotificationQueue(NSNotificationCenter *center);
    ~NSNotificationQueue(); // what is still pending is never posted
    NSNotificationQueue(const NSNotificationQueue &) = delete;
    NSNotificationQueue &operator=(const NSNotificationQueue &) = delete;

    // With a coalescing mask, every pending notification that matches this
    // one under the mask is first removed, so the new one stands for them
    // all (it carries its own user information and goes to the end of its
    // style's queue). Notifications of one style are posted in the order
    // they were enqueued; those as soon as possible before those when idle.
    void enqueueNotification(const NSNotification &notification, NSPostingStyle postingStyle,
                             NSNotificationCoalescing coalesceMask = NSNotificationCoalescingOnName
                                 | NSNotificationCoalescingOnSender);

    // Removes the pending notifications with the same name (on-name) and the
    // same sender (on-sender) as this one; with no coalescing, all of them.
    void dequeueNotificationsMatching(const NSNotification &notification, NSNotificationCoalescing coalesceMask);

    // Ours: removes the pending notifications that pass the test, for
    // matching finer than by name and sender.
    void dequeueNotificationsPassingTest(const std::function<bool(const NSNotification &)> &test);

    // How many notifications wait to be posted.
    qsizetype pendingCount() const { return qsizetype(m_asap.size() + m_idle.size()); }

private:
    struct Entry {
        NSNotification notification;
        quint64 serial;
    };

    void scheduleASAP();
    void watchIdle();
    void postPending(std::deque<Entry> &entries);
    void removeIf(const std::function<bool(const NSNotification &)> &test);

    NSNotificationCenter *m_center;
    std::unique_ptr<QObject> m_context; // the queue's calls on the event loop die with it
    std::deque<Entry> m_asap;
    std::deque<Entry> m_idle;
    quint64 m_serial = 0;
    bool m_asapScheduled = false;
    bool m_idleScheduled = false;
    bool m_watchingIdle = false;
};
