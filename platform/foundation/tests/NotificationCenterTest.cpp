/*
 * Checks which observers a notification center calls, in what order and with what contents. The
 * tests register handlers for a name and a sender, post, and in most cases compare the strings
 * that the handlers appended to a shared list. An empty name or a null sender in a registration
 * matches everything. Removal is tried between posts and also from inside a running handler.
 */
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

const QString kDone = QStringLiteral("Done");
const QString kProgress = QStringLiteral("Progress");

// Observers are told apart by their address; each records what reached it.
class NotificationCenterTest : public ::testing::Test {
protected:
    // The label is copied into the handler but the fixture is captured by pointer, so a handler
    // may run only while the fixture lives. A post of "Done" to the label "second" records
    // "second:Done".
    NSNotificationCenter::Handler recorder(const QString &who)
    {
        return [this, who](const NSNotification &n) { m_heard << who + QLatin1Char(':') + n.name; };
    }

    NSNotificationCenter m_center;
    QStringList m_heard;
    const int m_sender = 0;
    const int m_otherSender = 0;
    const int m_first = 0;
    const int m_second = 0;
    const int m_third = 0;
};

TEST_F(NotificationCenterTest, DeliversToMatchingObserversInRegistrationOrder)
{
    m_center.addObserver(&m_first, recorder("sender-done"), kDone, &m_sender);
    m_center.addObserver(&m_second, recorder("any-sender"), kDone, nullptr);
    // The same observer is registered twice with different filters; the two registrations are
    // matched independently and neither replaces the other.
    m_center.addObserver(&m_third, recorder("any-name"), {}, &m_sender);
    m_center.addObserver(&m_third, recorder("other-sender"), kDone, &m_otherSender);

    // The first post matches three registrations, the second only the one without a name. The
    // third reaches the one for any sender and the one for the other sender. The last reaches
    // nobody: the registration without a name is still bound to m_sender, and a null sender in a
    // post is no wildcard.
    m_center.postNotificationName(kDone, &m_sender);
    m_center.postNotificationName(kProgress, &m_sender);
    m_center.postNotificationName(kDone, &m_otherSender);
    m_center.postNotificationName(kProgress, nullptr);

    EXPECT_EQ(m_heard, QStringList({
                           "sender-done:Done", "any-sender:Done", "any-name:Done",
                           "any-name:Progress",
                           "any-sender:Done", "other-sender:Done",
                       }));
}

TEST_F(NotificationCenterTest, CarriesSenderAndUserInfo)
{
    NSNotification seen;
    m_center.addObserver(&m_first, [&seen](const NSNotification &n) { seen = n; }, kDone, nullptr);
    m_center.postNotificationName(kDone, &m_sender, {{"count", 3}});
    EXPECT_EQ(seen.name, kDone);
    EXPECT_EQ(seen.object, &m_sender);
    EXPECT_EQ(seen.userInfo.value("count").toInt(), 3);
}

TEST_F(NotificationCenterTest, RemovesAllOrSomeRegistrationsOfOneObserver)
{
    m_center.addObserver(&m_first, recorder("first-done"), kDone, &m_sender);
    m_center.addObserver(&m_first, recorder("first-progress"), kProgress, &m_sender);
    m_center.addObserver(&m_first, recorder("first-other"), kDone, &m_otherSender);
    m_center.addObserver(&m_second, recorder("second"), kDone, &m_sender);

    m_center.removeObserver(&m_first, kDone, nullptr); // both senders, this name only
    m_center.postNotificationName(kDone, &m_sender);
    m_center.postNotificationName(kDone, &m_otherSender);
    m_center.postNotificationName(kProgress, &m_sender);
    EXPECT_EQ(m_heard, QStringList({"second:Done", "first-progress:Progress"}));

    m_heard.clear();
    // Without a name and sender this drops whatever the observer has left, here only the
    // registration for progress, as the earlier removal took both of those for "Done".
    m_center.removeObserver(&m_first);
    m_center.postNotificationName(kProgress, &m_sender);
    m_center.postNotificationName(kDone, &m_sender);
    EXPECT_EQ(m_heard, QStringList({"second:Done"}));
}

TEST_F(NotificationCenterTest, HandlersMayChangeRegistrationsDuringAPost)
{
    // The first handler removes itself and the third observer and adds a
    // fourth: the third is not called any more, the fourth only from the next post.
    const int fourth = 0;
    // The handler goes on using its captures after removing itself, so the center has to keep the
    // function alive until it returns.
    m_center.addObserver(&m_first, [&](const NSNotification &) {
        m_heard << "first";
        m_center.removeObserver(&m_first);
        m_center.removeObserver(&m_third);
        m_center.addObserver(&fourth, recorder("fourth"), kDone, nullptr);
    }, kDone, nullptr);
    m_center.addObserver(&m_second, recorder("second"), kDone, nullptr);
    m_center.addObserver(&m_third, recorder("third"), kDone, nullptr);

    m_center.postNotificationName(kDone, &m_sender);
    EXPECT_EQ(m_heard, QStringList({"first", "second:Done"}));

    m_heard.clear();
    m_center.postNotificationName(kDone, &m_sender);
    EXPECT_EQ(m_heard, QStringList({"second:Done", "fourth:Done"}));
}

} // namespace
