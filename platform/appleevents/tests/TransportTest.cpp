/*
 * Sends Apple Events to a launched Echo process on a private session bus and checks the replies,
 * error numbers and time-outs. Transport launches the receiver, and TransportChannel runs the same
 * tests once over the bus and once over a direct connection opened before the test body. Other
 * tests stop the bus daemon, call the receiver's Handle method with raw bytes, or send events to
 * the test process itself. The last test calls AEReceiver without a bus. Event handlers are shared
 * by the whole process, so the tests that set them clear them at their end.
 */
#include "platform/appleevents/AESend.h"
#include "platform/appleevents/AETransport.h"

#include "platform/appleevents/AEEventHandlers.h"
#include "platform/appleevents/AEFlatten.h"
#include "platform/appleevents/AEReceiver.h"
#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/DescriptorValues.h"
#include "platform/bus/DesktopBus.h"
#include "platform/bus/SerialNumbers.h"
#include "platform/processes/Processes.h"
#include "platform/testing/PrivateSessionTest.h"
#include "platform/testing/TestEvents.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFile>

#include <csignal>
#include <unistd.h>

namespace {

using platform::eventTo;
using platform::testing::testApplication;
using platform::testing::isRunning;

constexpr AEEventClass kTestClass = fourCharCode("test");
constexpr AEEventID kEcho = fourCharCode("echo");

AEDesc bytes(DescType type, const QByteArray &data)
{
    AEDesc desc;
    AECreateDesc(type, data, desc);
    return desc;
}

// The status is ignored on purpose of comparison: a reply without an error number is expected to
// leave the default descriptor, which callers compare with AEDesc().
AEDesc errorNumberOf(const AppleEvent &reply)
{
    AEDesc number;
    AEGetParamDesc(reply, keyErrorNumber, typeSInt32, number);
    return number;
}

class Transport : public platform::testing::PrivateSessionTest
{
protected:
    // The session's bus daemon: this process's child.
    static QList<pid_t> busDaemons()
    {
        QList<pid_t> daemons;
        const QString self = QString::number(::getpid());
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
            // A process can end between the listing and this open, so a failure only skips the
            // entry.
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            // The command name stands in parentheses and may itself hold spaces or parentheses, so
            // the split starts after the last ')' and the space behind it. From "42 (dbus-daemon)
            // S 17 ..." the fields are "S", "17" and so on, which puts the parent's process ID at
            // index 1.
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            // value(1) gives an empty array when the line is too short, which matches no process
            // ID.
            if (line.contains("(dbus-daemon)") && fields.value(1) == self.toLatin1())
                daemons.append(entry.toInt());
        }
        return daemons;
    }

    void SetUp() override
    {
        // The private session has to exist before anything can be launched into it.
        PrivateSessionTest::SetUp();
        echo = launch(testApplication(QStringLiteral("Echo")));
        ASSERT_TRUE(echo);
    }

    // Set by SetUp. The tests dereference it unchecked, because GoogleTest does not run a test
    // body after a fatal failure in SetUp.
    std::optional<ProcessSerialNumber> echo;
};

// The same sends by the bus and by a direct connection to the receiver.
enum class Channel { Bus, Direct };

class TransportChannel : public Transport, public ::testing::WithParamInterface<Channel>
{
protected:
    void SetUp() override
    {
        Transport::SetUp();
        if (GetParam() == Channel::Direct)
            ASSERT_TRUE(platform::useDirectConnection(*echo));
        // Checked for both channels, so that the Bus run cannot pass by way of a direct connection
        // that happens to be open.
        EXPECT_EQ(platform::hasDirectConnection(*echo), GetParam() == Channel::Direct);
    }
};

INSTANTIATE_TEST_SUITE_P(Channels, TransportChannel, ::testing::Values(Channel::Bus, Channel::Direct),
                         [](const ::testing::TestParamInfo<Channel> &info) {
                             // The result becomes the end of the test's name, as in
                             // Channels/TransportChannel.WaitingSendBringsBackTheReply/Direct.
                             return info.param == Channel::Bus ? "Bus" : "Direct";
                         });

TEST_P(TransportChannel, WaitingSendBringsBackTheReply)
{
    AEDesc list;
    AECreateList(false, list);
    AEPutDesc(list, 0, bytes(typeChar, "inside"));
    // The payloads cover no data at all, a single byte, a four-byte number, a block of 307200
    // bytes and a nested list, since each of these could be framed or cut differently on the way.
    const AEDesc payloads[] = {
        bytes(typeChar, {}),
        bytes(typeChar, "x"),
        bytes(typeSInt32, QByteArray(4, '\x7f')),
        bytes(fourCharCode("rdat"), QByteArray(300 * 1024, '\xA5')),
        list,
    };
    for (const AEDesc &payload : payloads) {
        AppleEvent event = eventTo(*echo, kTestClass, kEcho);
        AEPutParamDesc(event, keyDirectObject, payload);
        AppleEvent reply;
        ASSERT_EQ(AESendMessage(event, reply, kAEWaitReply, kAEDefaultTimeout), noErr);
        AEDesc echoed;
        // The wild card asks for the descriptor as it is, without coercion, so the comparison
        // below covers the type as well as the data.
        ASSERT_EQ(AEGetParamDesc(reply, keyDirectObject, typeWildCard, echoed), noErr);
        EXPECT_EQ(echoed, payload);
        EXPECT_EQ(errorNumberOf(reply), AEDesc());
        // std::get throws if the reply does not hold event content. A reply is itself an event, of
        // class 'aevt' and ID 'ansr', and has to carry a real return ID instead of the placeholder
        // that asks for one.
        const auto &answer = std::get<platform::AEEventContent>(reply.content);
        EXPECT_EQ(answer.eventClass, fourCharCode("aevt"));
        EXPECT_EQ(answer.eventID, fourCharCode("ansr"));
        EXPECT_NE(answer.returnID, kAutoGenerateReturnID);
    }
}

TEST_P(TransportChannel, HandlerErrorsTravelInsideTheReply)
{
    AppleEvent reply;
    // The send itself succeeds: its status tells only whether the event was delivered and
    // answered. That no handler took the event is told by the error number in the reply.
    ASSERT_EQ(AESendMessage(eventTo(*echo, kTestClass, fourCharCode("none")), reply, kAEWaitReply, kAEDefaultTimeout),
              noErr);
    const qint32 notHandled = errAEEventNotHandled;
    // The expected data is the qint32 as it lies in memory, so both the typeSInt32 label and the
    // host's byte order are checked.
    EXPECT_EQ(errorNumberOf(reply), bytes(typeSInt32, QByteArray(reinterpret_cast<const char *>(&notHandled), 4)));
}

TEST_P(TransportChannel, SendToAProcessThatHasGoneFailsAtOnce)
{
    AppleEvent reply;
    ASSERT_EQ(AESend(eventTo(*echo, kCoreEventClass, kAEQuitApplication), reply, kAENoReply,
                     kAENormalPriority, kNoTimeOut),
              noErr);
    EXPECT_EQ(reply, AEDesc()) << "no reply for a send without one";
    // A send without a reply can return before the receiver has quit, so the next sends have to
    // wait until the process is really gone.
    ASSERT_TRUE(waitUntil([&] { return !isRunning(*echo); }));
    // With the default time-out of a minute, a wait would show.
    EXPECT_EQ(AESendMessage(eventTo(*echo, kTestClass, kEcho), reply, kAEWaitReply, kAEDefaultTimeout), procNotFound);
    // In the Direct run this shows that the connection to the ended process was dropped. In the
    // Bus run there was none to begin with.
    EXPECT_FALSE(platform::hasDirectConnection(*echo));
    // A send that waits for no reply must report the missing process too.
    EXPECT_EQ(AESend(eventTo(*echo, kTestClass, kEcho), reply, kAENoReply, kAENormalPriority, kAEDefaultTimeout),
              procNotFound);
}

TEST_P(TransportChannel, ReceiverThatNeverAnswersTimesOut)
{
    pid_t pid = 0;
    ASSERT_EQ(GetProcessPID(&*echo, &pid), noErr);
    ASSERT_EQ(::kill(pid, SIGSTOP), 0); // it stays on the bus but serves nothing; the desktop's end kills it
    // Shortens the default time-out from a minute to 200 ms for one send. The variable is unset
    // before the result is checked, so later sends get the normal default again.
    qputenv("FRESTLE_AE_DEFAULT_TIMEOUT_MS", "200");
    AppleEvent reply;
    const OSStatus defaultTimeout = AESendMessage(eventTo(*echo, kTestClass, kEcho), reply, kAEWaitReply, kAEDefaultTimeout);
    qunsetenv("FRESTLE_AE_DEFAULT_TIMEOUT_MS");
    EXPECT_EQ(defaultTimeout, errAETimeout);
    // An explicit time-out is given in ticks of a sixtieth of a second, so 12 is also 200 ms, this
    // time without the environment variable.
    EXPECT_EQ(AESendMessage(eventTo(*echo, kTestClass, kEcho), reply, kAEWaitReply, 12), errAETimeout);
}

// A direct connection does without the bus daemon: sends go on while it is
// stopped, and the receiver checks what comes that way as it does the rest.
TEST_F(Transport, ADirectConnectionGoesAroundTheBusDaemon)
{
    ASSERT_TRUE(platform::useDirectConnection(*echo));
    const QList<pid_t> daemons = busDaemons();
    // Exactly one daemon must be found before any signal goes out, so that the right process is
    // stopped.
    ASSERT_EQ(daemons.size(), 1);
    ASSERT_EQ(::kill(daemons.first(), SIGSTOP), 0);
    AppleEvent event = eventTo(*echo, kTestClass, kEcho);
    AEPutParamDesc(event, keyDirectObject, bytes(typeChar, "around"));
    AppleEvent reply;
    // The status is only stored here. A failed ASSERT would leave the test at once, and the daemon
    // has to be resumed first.
    const OSStatus sent = AESendMessage(event, reply, kAEWaitReply, kAEDefaultTimeout);
    ::kill(daemons.first(), SIGCONT);
    ASSERT_EQ(sent, noErr);
    AEDesc echoed;
    ASSERT_EQ(AEGetParamDesc(reply, keyDirectObject, typeWildCard, echoed), noErr);
    EXPECT_EQ(echoed, bytes(typeChar, "around"));

    // Malformed events on the direct connection are refused like those on the bus.
    const QDBusReply<QString> address = platform::desktopBus().call(QDBusMessage::createMethodCall(
        platform::busNameOfSerialNumber(*echo), platform::kAppleEventsObjectPath, platform::kAppleEventsInterface,
        QStringLiteral("DirectAddress")));
    ASSERT_TRUE(address.isValid());
    // A second connection, opened by hand, lets the test send bytes that AESendMessage would never
    // produce. QtDBus keeps it under this name until disconnectFromPeer.
    QDBusConnection peer = QDBusConnection::connectToPeer(address.value(), QStringLiteral("transport-test-peer"));
    ASSERT_TRUE(peer.isConnected());
    // The service name is empty because a peer connection has no bus and so no bus names.
    QDBusMessage call = QDBusMessage::createMethodCall(QString(), platform::kAppleEventsObjectPath,
                                                       platform::kAppleEventsInterface, QStringLiteral("Handle"));
    call << QByteArray("not an event");
    EXPECT_EQ(peer.call(call).errorName(), platform::kMalformedError);
    QDBusConnection::disconnectFromPeer(QStringLiteral("transport-test-peer"));
}

TEST_F(Transport, BrokenMessagesGetAnErrorAndTheReceiverGoesOn)
{
    QByteArray valid;
    ASSERT_EQ(AEFlattenDesc(eventTo(*echo, kTestClass, kEcho), valid), noErr);
    // Besides empty and meaningless data there are two near misses: a valid event that lacks its
    // last byte, and one padded with as many zero bytes as the size limit, which puts the whole
    // above the limit.
    const QByteArray broken[] = {
        QByteArray(),
        QByteArray("not an event"),
        valid.left(valid.size() - 1),
        valid + QByteArray(platform::kAEFlattenedSizeLimit, '\0'),
    };
    QDBusConnection bus = platform::desktopBus();
    for (const QByteArray &message : broken) {
        QDBusMessage call = QDBusMessage::createMethodCall(platform::busNameOfSerialNumber(*echo),
                                                           platform::kAppleEventsObjectPath,
                                                           platform::kAppleEventsInterface, QStringLiteral("Handle"));
        call << message;
        const QDBusMessage answer = bus.call(call);
        EXPECT_EQ(answer.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(answer.errorName(), platform::kMalformedError) << message.size();
    }
    // The same receiver must still answer an ordinary event after the refusals.
    AppleEvent reply;
    EXPECT_EQ(AESendMessage(eventTo(*echo, kTestClass, kEcho), reply, kAEWaitReply, kAEDefaultTimeout), noErr);
}

TEST_F(Transport, EventsForTheCallingProcessStayInIt)
{
    int handled = 0;
    AEInstallEventHandler(kTestClass, fourCharCode("self"), [&handled](const AppleEvent &, AppleEvent &reply) {
        ++handled;
        return AEPutParamDesc(reply, keyDirectObject, bytes(typeChar, "mine"));
    });
    platform::serveAppleEvents();
    ProcessSerialNumber current;
    ASSERT_EQ(GetCurrentProcess(&current), noErr);
    // The process is addressed in two ways, by the kCurrentProcess placeholder and by its actual
    // serial number. Each send must run the handler once, which makes the count 2.
    for (const ProcessSerialNumber &self : {ProcessSerialNumber{kNoProcess, kCurrentProcess}, current}) {
        AppleEvent reply;
        ASSERT_EQ(AESendMessage(eventTo(self, kTestClass, fourCharCode("self")), reply, kAEWaitReply, kAEDefaultTimeout),
                  noErr);
        AEDesc direct;
        ASSERT_EQ(AEGetParamDesc(reply, keyDirectObject, typeWildCard, direct), noErr);
        EXPECT_EQ(direct, bytes(typeChar, "mine"));
    }
    EXPECT_EQ(handled, 2);
    // Without a reply, the event waits for the next turn of the run loop.
    AppleEvent reply;
    ASSERT_EQ(AESend(eventTo(current, kTestClass, fourCharCode("self")), reply, kAENoReply, kAENormalPriority,
                     kAEDefaultTimeout),
              noErr);
    EXPECT_EQ(handled, 2);
    // The count can reach 3 only while waitUntil lets the run loop turn.
    EXPECT_TRUE(waitUntil([&] { return handled == 3; }));
    // Handlers outlive the test unless removed, and the installed one refers to the local variable
    // handled.
    platform::setFlattenedEventHandler({});
    AERemoveEventHandler(kTestClass, fourCharCode("self"));
}

TEST_F(Transport, EventsThatCannotBeSentAreRefusedBeforeSending)
{
    AppleEvent reply;
    AppleEvent noTarget;
    // A null address makes an event without a target, which is reported like a process that does
    // not exist.
    AECreateAppleEvent(kTestClass, kEcho, nullptr, kAutoGenerateReturnID, kAnyTransactionID, noTarget);
    EXPECT_EQ(AESendMessage(noTarget, reply, kAEWaitReply, kAEDefaultTimeout), procNotFound);
    EXPECT_EQ(AESendMessage(bytes(typeChar, "x"), reply, kAEWaitReply, kAEDefaultTimeout), errAENotAppleEvent);
    EXPECT_EQ(AESendMessage(eventTo(*echo, kTestClass, kEcho), reply, kAEQueueReply, kAEDefaultTimeout),
              errAEUnknownSendMode);
    // Four bytes under a type whose value, two 32-bit halves, takes eight. The address type is
    // known, yet the bad length gives errAEUnknownAddressType.
    const AEAddressDesc shortAddress = bytes(typeProcessSerialNumber, "1234");
    AppleEvent badTarget;
    AECreateAppleEvent(kTestClass, kEcho, &shortAddress, kAutoGenerateReturnID, kAnyTransactionID, badTarget);
    EXPECT_EQ(AESendMessage(badTarget, reply, kAEWaitReply, kAEDefaultTimeout), errAEUnknownAddressType);
    // Here the address is well formed, but {0, 0} names no process.
    EXPECT_EQ(AESendMessage(eventTo({0, 0}, kTestClass, kEcho), reply, kAEWaitReply, kAEDefaultTimeout), procNotFound);
}

// The receiver's admission, apart from the bus: another user's events, or a
// caller the bus could not name, never reach the handler.
TEST(AEReceiver, AdmitsTheSameUserOnlyAndDropsOversizedEvents)
{
    int handled = 0;
    platform::setFlattenedEventHandler([&handled](const QByteArray &event) -> std::optional<QByteArray> {
        ++handled;
        return event;
    });
    const platform::AEReceiver receiver;
    using Verdict = platform::AEReceiver::Verdict;
    const QByteArray event("event");
    // One byte over the limit, the smallest size that must be dropped.
    const QByteArray oversized(platform::kAEFlattenedSizeLimit + 1, 'x');
    // The oversized event without a user ID must come out as Malformed, not Refused, which fixes
    // the order of the checks: size first, then user.
    const struct {
        QByteArray event;
        std::optional<uint> uid;
        Verdict verdict;
    } cases[] = {
        {event, ::getuid() + 1, Verdict::Refused},
        {event, 0xFFFFFFFEu, Verdict::Refused},
        {event, std::nullopt, Verdict::Refused},
        {oversized, ::getuid(), Verdict::Malformed},
        {oversized, std::nullopt, Verdict::Malformed},
        {event, ::getuid(), Verdict::Served},
    };
    for (const auto &c : cases)
        EXPECT_EQ(receiver.receive(c.event, c.uid).verdict, c.verdict) << (c.uid ? int(*c.uid) : -1);
    // Of the six cases only the Served one may reach the handler.
    EXPECT_EQ(handled, 1);
    platform::setFlattenedEventHandler({});
}

} // namespace
