// Peers that abuse the connections themselves rather than the events in
// them: a message larger than a receiver can hold, a direct connection whose
// caller never reads its replies, connections that never show who made them,
// and a process that takes every connection the bus allows.
#include "DesktopProgram.h"
#include "PeerProbes.h"

#include "desktop/testing/PrivateDesktopTest.h"
#include "platform/appleevents/AEErrors.h"
#include "platform/appleevents/AEFlatten.h"
#include "platform/appleevents/AESend.h"
#include "platform/appleevents/AETransport.h"
#include "platform/appleevents/DescriptorValues.h"
#include "platform/bus/DesktopBus.h"
#include "platform/bus/PrivateSession.h"
#include "platform/bus/SerialNumbers.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QScopeGuard>

#include <dbus/dbus.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using desktop::testing::memoryKiB;
using desktop::testing::pidOf;
using platform::eventTo;

constexpr AEEventClass kTestClass = fourCharCode("test");
constexpr AEEventID kEcho = fourCharCode("echo");

QByteArray echoEvent(const ProcessSerialNumber &echo, const QByteArray &payload)
{
    AppleEvent event = eventTo(echo, kTestClass, kEcho);
    AEDesc data;
    AECreateDesc(fourCharCode("rdat"), payload, data);
    AEPutParamDesc(event, keyDirectObject, data);
    QByteArray flat;
    EXPECT_EQ(AEFlattenDesc(event, flat), noErr);
    return flat;
}

// A Unix socket connected to path, nothing sent on it; -1 when it could not be.
int connectedSocket(const QByteArray &path)
{
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (socket < 0 || size_t(path.size()) >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    if (::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

// Whether the other end of a connected socket has gone.
bool hasHungUp(int socket)
{
    pollfd descriptor{socket, POLLOUT, 0};
    return ::poll(&descriptor, 1, 0) > 0 && (descriptor.revents & (POLLHUP | POLLERR));
}

// Whether the other end has closed the socket.
bool isClosedByPeer(int socket)
{
    pollfd descriptor{socket, POLLIN, 0};
    if (::poll(&descriptor, 1, 0) <= 0)
        return false;
    char byte = 0;
    return ::recv(socket, &byte, 1, MSG_DONTWAIT) == 0;
}

class HostileConnections : public desktop::testing::PrivateDesktopTest
{
protected:
    void SetUp() override
    {
        PrivateDesktopTest::SetUp();
        echo = launch(desktop::testing::testApplication(QStringLiteral("Echo GUI")));
        ASSERT_TRUE(echo);
        const std::optional<pid_t> pid = pidOf(*echo);
        ASSERT_TRUE(pid);
        echoPid = *pid;
        const QDBusReply<QString> offered = platform::desktopBus().call(QDBusMessage::createMethodCall(
            platform::busNameOfSerialNumber(*echo), platform::kAppleEventsObjectPath, platform::kAppleEventsInterface,
            QStringLiteral("DirectAddress")));
        ASSERT_TRUE(offered.isValid());
        directAddress = offered.value();
        ASSERT_TRUE(directAddress.startsWith(QLatin1String("unix:path=")));
        directSocket = directAddress.section(QLatin1Char(','), 0, 0).mid(10).toUtf8();
    }

    // A normal request gets its normal answer.
    bool answers() const
    {
        AppleEvent reply;
        return AESendMessage(eventTo(*echo, kTestClass, kEcho), reply, kAEWaitReply, 10 * 60) == noErr;
    }

    std::optional<ProcessSerialNumber> echo;
    pid_t echoPid = 0;
    QString directAddress;
    QByteArray directSocket;
};

// Beyond the bus's bound a message never reaches the application (the bus
// drops its sender); within it, one too large for an event is refused at
// once, as malformed.
TEST_F(HostileConnections, MessagesBeyondTheBoundsLeaveTheApplicationAnswering)
{
    const struct {
        qint64 size;
        QString errorName;
    } cases[] = {
        {67'099'950, {}},
        {platform::kBusMessageSizeLimit - 4096, platform::kMalformedError},
        {platform::kAEFlattenedSizeLimit + 1, platform::kMalformedError},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        // The bus drops a sender of a message beyond its bound: this one.
        QDBusConnection sender = QDBusConnection::connectToBus(session().busAddress(), QStringLiteral("oversized sender"));
        const auto disconnect = qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("oversized sender")); });
        QDBusMessage call = QDBusMessage::createMethodCall(platform::busNameOfSerialNumber(*echo),
                                                           platform::kAppleEventsObjectPath,
                                                           platform::kAppleEventsInterface, QStringLiteral("Handle"));
        call << QByteArray(c.size, 'x');
        const QDBusMessage answer = sender.call(call, QDBus::Block, 30'000);
        if (c.errorName.isEmpty())
            EXPECT_FALSE(sender.isConnected()) << qPrintable(answer.errorName());
        else
            EXPECT_EQ(answer.errorName(), c.errorName) << qPrintable(answer.errorMessage());
        EXPECT_TRUE(answers());
    }
}

// A caller that sends and sends on a direct connection but reads none of the
// replies: they would pile up in the receiver. It is dropped instead.
TEST_F(HostileConnections, ADirectCallerThatNeverReadsIsDropped)
{
    DBusError error;
    dbus_error_init(&error);
    DBusConnection *connection = dbus_connection_open_private(qPrintable(directAddress), &error);
    ASSERT_NE(connection, nullptr) << error.message;
    const auto close = qScopeGuard([connection] {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    });
    dbus_connection_set_exit_on_disconnect(connection, false);
    dbus_connection_set_max_received_size(connection, 1); // reads no more once a reply is in
    int socket = -1;
    ASSERT_TRUE(dbus_connection_get_socket(connection, &socket));

    const std::optional<qint64> peakBefore = memoryKiB(echoPid, "VmHWM");
    ASSERT_TRUE(peakBefore);
    const QByteArray event = echoEvent(*echo, QByteArray(50 * 1024, 'r'));
    const char *bytes = event.constData();
    for (int i = 0; i < 3000; ++i) {
        DBusMessage *call = dbus_message_new_method_call(nullptr, "/AppleEvents", "org.frestle.AppleEvents", "Handle");
        dbus_message_append_args(call, DBUS_TYPE_ARRAY, DBUS_TYPE_BYTE, &bytes, int(event.size()), DBUS_TYPE_INVALID);
        dbus_connection_send(connection, call, nullptr);
        dbus_message_unref(call);
    }
    // The calls go out for as long as the receiver takes them; a sender
    // that has noticed the receiver's end closes its socket.
    EXPECT_TRUE(waitUntil([&] {
        dbus_connection_read_write(connection, 50);
        return !dbus_connection_get_is_connected(connection) || hasHungUp(socket);
    }, std::chrono::seconds(60))) << "the receiver kept every unread reply";
    const std::optional<qint64> peakAfter = memoryKiB(echoPid, "VmHWM");
    ASSERT_TRUE(peakAfter);
    EXPECT_LE(*peakAfter - *peakBefore, 3 * platform::kAEFlattenedSizeLimit / 1024);
    RecordProperty("peak growth KiB", int(*peakAfter - *peakBefore));
    EXPECT_TRUE(answers());
}

// Connections that never begin the handshake, from one process, take a few
// of the receiver's direct connections, not all, and not for long.
TEST_F(HostileConnections, ConnectionsThatNeverShowWhoMadeThemLeaveRoomAndAreDropped)
{
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t flood = ::fork();
    ASSERT_GE(flood, 0);
    if (flood == 0) {
        // Only system calls from here on: the child of a threaded process.
        for (int i = 0; i < 40; ++i)
            connectedSocket(directSocket);
        (void)::write(ready[1], "r", 1);
        ::pause();
        ::_exit(0);
    }
    const auto endFlood = qScopeGuard([flood] {
        ::kill(flood, SIGKILL);
        ::waitpid(flood, nullptr, 0);
    });
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);

    QDBusConnection caller = QDBusConnection::connectToPeer(directAddress, QStringLiteral("legitimate caller"));
    const auto disconnect = qScopeGuard([] { QDBusConnection::disconnectFromPeer(QStringLiteral("legitimate caller")); });
    ASSERT_TRUE(caller.isConnected());
    QDBusMessage call = QDBusMessage::createMethodCall(QString(), platform::kAppleEventsObjectPath,
                                                       platform::kAppleEventsInterface, QStringLiteral("Handle"));
    call << echoEvent(*echo, "through");
    const QDBusMessage reply = caller.call(call, QDBus::Block, 10'000);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());

    const int silent = connectedSocket(directSocket);
    ASSERT_GE(silent, 0);
    EXPECT_TRUE(waitUntil([silent] { return isClosedByPeer(silent); }, std::chrono::seconds(15)))
        << "a connection that never began its handshake was kept";
    ::close(silent);
}

// One process that opens every connection the bus allows: the bus refuses
// the next, and the desktop command says so in words.
TEST_F(HostileConnections, TheBusRefusesConnectionsBeyondItsBoundAndTheCommandSaysSo)
{
    QStringList names;
    const auto disconnect = qScopeGuard([&names] {
        for (const QString &name : names)
            QDBusConnection::disconnectFromBus(name);
    });
    for (int i = 0; i < platform::kBusConnectionsPerUser; ++i) {
        names.append(QStringLiteral("taker %1").arg(i));
        if (!QDBusConnection::connectToBus(session().busAddress(), names.last()).isConnected())
            break;
    }
    ASSERT_FALSE(QDBusConnection(names.last()).isConnected()) << "the bus took more than its bound";

    const ProgramRun refused = runDesktop({QStringLiteral("ps")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.errors.contains(QLatin1String("refused"))) << qPrintable(refused.errors);

    for (const QString &name : names)
        QDBusConnection::disconnectFromBus(name);
    names.clear();
    EXPECT_EQ(runDesktop({QStringLiteral("ps")}).status, 0);
    EXPECT_TRUE(answers());
}

} // namespace
