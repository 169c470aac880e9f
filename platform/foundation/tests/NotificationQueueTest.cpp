#include "platform/foundation/NotificationQueue.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "platform_foundation_tests";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv); // lives until the process ends
}

// Serves the event loop until the queue has posted everything (or a
// generous time has passed, so a fault fails the test instead of hanging).
bool drain(const NSNotificationQueue &queue)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (queue.pendingCount() == 0)
            loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(10000, &loop, [&] { loop.exit(1); });
    return loop.exec() == 0;
}

class NotificationQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApplication();
        m_center.addObserver(this, [this](const NSNotification &n) {
            m_posted << n.name + QLatin1Char('/') + n.userInfo.value(QStringLiteral("tag")).toString();
        }, {}, nullptr);
    }

    void enqueue(const char *name, const void *sender, const char *tag, NSPostingStyle style,
                 NSNotificationCoalescing mask)
    {
        m_queue.enqueueNotification(
            NSNotification{QString::fromLatin1(name), sender, {{QStringLiteral("tag"), QString::fromLatin1(tag)}}},
            style, mask);
    }

    NSNotificationCenter m_center;
    NSNotificationQueue m_queue{&m_center};
    QStringList m_posted;
    const int m_sender = 0;
    const int m_otherSender = 0;
};

TEST_F(NotificationQueueTest, PostsSoonBeforeIdleAndEachInOrder)
{
    enqueue("Idle", &m_sender, "1", NSPostWhenIdle, NSNotificationNoCoalescing);
    enqueue("Soon", &m_sender, "1", NSPostASAP, NSNotificationNoCoalescing);
    enqueue("Idle", &m_sender, "2", NSPostWhenIdle, NSNotificationNoCoalescing);
    enqueue("Soon", &m_sender, "2", NSPostASAP, NSNotificationNoCoalescing);
    EXPECT_TRUE(m_posted.isEmpty()); // nothing before the event loop turns
    enqueue("Now", &m_sender, "1", NSPostNow, NSNotificationNoCoalescing);
    EXPECT_EQ(m_posted, QStringList({"Now/1"}));
    ASSERT_TRUE(drain(m_queue));
    EXPECT_EQ(m_posted, QStringList({"Now/1", "Soon/1", "Soon/2", "Idle/1", "Idle/2"}));
}

TEST_F(NotificationQueueTest, CoalescingReplacesWhatMatchesUnderTheMask)
{
    const struct {
        const char *name;
        NSNotificationCoalescing mask;
        QStringList expected;
    } cases[] = {
        // Pending: A from the sender (1, soon), A from another sender (2,
        // idle), B from the sender (3, soon); then A from the sender (4,
        // idle) comes with the mask. What is soon goes before what is idle.
        {"none", NSNotificationNoCoalescing, {"A/1", "B/3", "A/2", "A/4"}},
        {"on name", NSNotificationCoalescingOnName, {"B/3", "A/4"}},
        {"on sender", NSNotificationCoalescingOnSender, {"A/2", "A/4"}},
        {"on name and sender", NSNotificationCoalescingOnName | NSNotificationCoalescingOnSender,
         {"B/3", "A/2", "A/4"}},
    };
    for (const auto &c : cases) {
        m_posted.clear();
        enqueue("A", &m_sender, "1", NSPostASAP, NSNotificationNoCoalescing);
        enqueue("A", &m_otherSender, "2", NSPostWhenIdle, NSNotificationNoCoalescing);
        enqueue("B", &m_sender, "3", NSPostASAP, NSNotificationNoCoalescing);
        enqueue("A", &m_sender, "4", NSPostWhenIdle, c.mask);
        ASSERT_TRUE(drain(m_queue)) << c.name;
        EXPECT_EQ(m_posted, c.expected) << c.name;
    }
}

TEST_F(NotificationQueueTest, HandlersMayEnqueueAndDequeueWhileThePostsGoOn)
{
    m_center.addObserver(&m_otherSender, [this](const NSNotification &n) {
        if (n.name == QLatin1String("First")) {
            // Dequeues a later one of this turn, enqueues one for the next.
            m_queue.dequeueNotificationsMatching(NSNotification{QStringLiteral("Dropped"), nullptr, {}},
                                                 NSNotificationCoalescingOnName);
            enqueue("Next", &m_sender, "", NSPostASAP, NSNotificationNoCoalescing);
        }
    }, {}, nullptr);
    enqueue("First", &m_sender, "", NSPostASAP, NSNotificationNoCoalescing);
    enqueue("Dropped", &m_sender, "", NSPostASAP, NSNotificationNoCoalescing);
    enqueue("Last", &m_sender, "", NSPostASAP, NSNotificationNoCoalescing);
    ASSERT_TRUE(drain(m_queue));
    EXPECT_EQ(m_posted, QStringList({"First/", "Last/", "Next/"}));
}

TEST_F(NotificationQueueTest, APendingNotificationDiesWithItsQueue)
{
    NSNotificationCenter center;
    int posted = 0;
    center.addObserver(&posted, [&](const NSNotification &) { ++posted; }, {}, nullptr);
    {
        NSNotificationQueue queue(&center);
        queue.enqueueNotification(NSNotification{QStringLiteral("Lost"), nullptr, {}}, NSPostASAP);
        queue.enqueueNotification(NSNotification{QStringLiteral("Lost too"), nullptr, {}}, NSPostWhenIdle);
    }
    // The loop turns with the queue gone; the mark shows it did.
    enqueue("Mark", &m_sender, "", NSPostWhenIdle, NSNotificationNoCoalescing);
    ASSERT_TRUE(drain(m_queue));
    EXPECT_EQ(m_posted, QStringList({"Mark/"}));
    EXPECT_EQ(posted, 0);
}

} // namespace
