/*
 * Checks calls that are asked for now and made later from the event loop, by method name. A
 * request waits in the default notification queue, drain() serves the loop until that queue is
 * empty, and the registered Receiver writes each call it gets into a list that the test compares.
 * The queue is shared by the whole process, so a test drains what it has posted before it ends. An
 * application object must exist before a loop can run, which the fixture sees to.
 */
#include "helpers/TNCoreUtils/DeferredPerforming.h"

#include "platform/foundation/NotificationQueue.h"
#include "platform/foundation/ObjectFormatting.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace TNCoreUtils;

// Writes each call down as text, so that one comparison covers which methods ran, with what
// arguments and in what order. The methods are found by name through Qt's meta-object, hence the
// Q_INVOKABLE marks and the moc file included at the end.
class Receiver : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE void both(const QVariant &first, const QVariant &second)
    {
        calls << QStringLiteral("both(%1, %2)").arg(platform::description(first), platform::description(second));
    }
    Q_INVOKABLE void one(const QVariant &first) { calls << QStringLiteral("one(%1)").arg(platform::description(first)); }
    Q_INVOKABLE void none() { calls << QStringLiteral("none()"); }
    Q_INVOKABLE void typed(int) { calls << QStringLiteral("typed"); } // not a method of objects

    QStringList calls;
};

// Gives each test a fresh receiver, registered before the body runs and unregistered before the
// receiver is destroyed.
class DeferredPerformingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // QCoreApplication keeps a reference to argc and the argv pointer for as long as it lives,
        // so these must outlast this function.
        static int argc = 1;
        static char name[] = "helpers_object_tests";
        static char *argv[] = {name, nullptr};
        // A process may have only one application object, so one made by an earlier test is used
        // again.
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv); // lives until the process ends
        tnRegisterPerformDeferredSelector(&m_receiver);
    }
    void TearDown() override { tnUnregisterPerformDeferredSelector(&m_receiver); }

    // Serves the event loop until every request is posted; a generous
    // time-out turns a hang into a failure.
    static bool drain()
    {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            // The count is looked at only from the timer, so the loop turns at least once even
            // when nothing is waiting.
            if (NSNotificationQueue::defaultQueue()->pendingCount() == 0)
                loop.quit();
        });
        poll.start(1);
        // The loop is the context of the time-out, so a drain that ends early takes the pending
        // time-out with it. After ten seconds the exit code is 1 and drain() gives false.
        QTimer::singleShot(10000, &loop, [&] { loop.exit(1); });
        return loop.exec() == 0;
    }

    Receiver m_receiver;
};

TEST_F(DeferredPerformingTest, CoalescedRequestsOfOneMethodMakeOneCall)
{
    // The last two arguments are the idle flag and the coalescing flag, in that order. Of the two
    // merged requests the later argument survives.
    tnPerformDeferredSelector(&m_receiver, QStringLiteral("one"), QStringLiteral("first"), false, true);
    tnPerformDeferredSelector(&m_receiver, QStringLiteral("one"), QStringLiteral("second"), false, true);
    tnPerformDeferredSelector(&m_receiver, QStringLiteral("none"), QVariant(), false, true);
    // Asking must not call anything at once; the calls belong to the event loop.
    EXPECT_TRUE(m_receiver.calls.isEmpty());
    ASSERT_TRUE(drain());
    // Another method of the same receiver is not merged away.
    EXPECT_EQ(m_receiver.calls, QStringList({"one(second)", "none()"}));
}

TEST_F(DeferredPerformingTest, WithoutCoalescingEveryRequestIsPerformed)
{
    tnPerformDeferredSelector(&m_receiver, QStringLiteral("one"), QStringLiteral("first"), false, false);
    tnPerformDeferredSelector(&m_receiver, QStringLiteral("one"), QStringLiteral("second"), false, false);
    ASSERT_TRUE(drain());
    EXPECT_EQ(m_receiver.calls, QStringList({"one(first)", "one(second)"}));
}

TEST_F(DeferredPerformingTest, ArgumentsTravelEachOnItsOwn)
{
    const struct {
        QVariant first;
        QVariant second;
        const char *expected;
    } cases[] = {
        {QStringLiteral("X"), QStringLiteral("Y"), "both(X, Y)"},
        {QVariant(), QStringLiteral("Y"), "both((null), Y)"},
        {QStringLiteral("X"), QVariant(), "both(X, (null))"},
        {QVariant(), QVariant(), "both((null), (null))"},
    };
    for (const auto &c : cases) {
        // One receiver serves all the rows, so the calls of the row before have to go first.
        m_receiver.calls.clear();
        tnPerformDeferredSelector(&m_receiver, QStringLiteral("both"), c.first, c.second, false, false);
        ASSERT_TRUE(drain());
        EXPECT_EQ(m_receiver.calls, QStringList{QString::fromLatin1(c.expected)});
    }
}

TEST_F(DeferredPerformingTest, IdleRequestsComeAfterTheOthers)
{
    // The idle request is posted first, so plain posting order would give the opposite of the
    // expected list.
    tnPerformDeferredSelector(&m_receiver, QStringLiteral("one"), QStringLiteral("idle"), true, false);
    tnPerformDeferredSelector(&m_receiver, QStringLiteral("one"), QStringLiteral("soon"), false, false);
    ASSERT_TRUE(drain());
    EXPECT_EQ(m_receiver.calls, QStringList({"one(soon)", "one(idle)"}));
}

TEST_F(DeferredPerformingTest, OnlyARegisteredReceiverWithSuchAMethodPerforms)
{
    tnUnregisterPerformDeferredSelector(&m_receiver);
    tnPerformDeferredSelector(&m_receiver, QStringLiteral("none"), QVariant(), false, false);
    ASSERT_TRUE(drain());
    EXPECT_TRUE(m_receiver.calls.isEmpty());

    // Registering twice listens once.
    tnRegisterPerformDeferredSelector(&m_receiver);
    // If registrations were counted, the single request below would be performed twice.
    tnRegisterPerformDeferredSelector(&m_receiver);
    tnPerformDeferredSelector(&m_receiver, QStringLiteral("none"), QVariant(), false, false);
    ASSERT_TRUE(drain());
    EXPECT_EQ(m_receiver.calls, QStringList({"none()"}));

    // The handler is called directly here, because its answer cannot be seen through the queue.
    const NSNotification request{kPerformDeferredSelectorNotification, &m_receiver, {{QStringLiteral("selector"), QStringLiteral("typed")}}};
    EXPECT_FALSE(tnPerformDeferredSelectorHandler(&m_receiver, request));
    const NSNotification missing{kPerformDeferredSelectorNotification, &m_receiver, {{QStringLiteral("selector"), QStringLiteral("absent")}}};
    EXPECT_FALSE(tnPerformDeferredSelectorHandler(&m_receiver, missing));
    Receiver other;
    // Both receivers have the method; the request is refused only because it names the other
    // object.
    const NSNotification forAnother{kPerformDeferredSelectorNotification, &other, {{QStringLiteral("selector"), QStringLiteral("none")}}};
    EXPECT_FALSE(tnPerformDeferredSelectorHandler(&m_receiver, forAnother));
}

TEST_F(DeferredPerformingTest, RequestsEndWithTheirReceiver)
{
    // Lives on the heap so that it can be deleted while its requests still wait.
    auto *doomed = new Receiver;
    tnRegisterPerformDeferredSelector(doomed);
    tnPerformDeferredSelector(doomed, QStringLiteral("none"), QVariant(), false, false);
    // One ordinary and one idle request, so that both kinds are seen to be dropped.
    tnPerformDeferredSelector(doomed, QStringLiteral("none"), QVariant(), true, false);
    EXPECT_EQ(NSNotificationQueue::defaultQueue()->pendingCount(), 2);
    delete doomed;
    // The requests are gone as soon as the receiver is, before the loop has run. The drain below
    // would make any call that was left.
    EXPECT_EQ(NSNotificationQueue::defaultQueue()->pendingCount(), 0);
    ASSERT_TRUE(drain());
}

} // namespace

#include "DeferredPerformingTest.moc"
