// The accessibility bus of a private session: reachable by the session's own
// programs through the session's bus, in the session's private runtime
// folder, gone with everything it started when it ends; and, where
// at-spi2-core is missing, a reason that says what to install.
#include "platform/bus/AccessibilityBus.h"

#include "platform/bus/BusProcesses.h"
#include "platform/bus/DesktopBus.h"
#include "platform/foundation/PrivateFolders.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::AccessibilityBus;
using platform::PrivateSession;

void ensureCoreApplication()
{
    static int argc = 1;
    static char name[] = "platform_bus_tests";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

std::unique_ptr<PrivateSession> startSession(const QTemporaryDir &home)
{
    ensureCoreApplication();
    QString error;
    std::unique_ptr<PrivateSession> session = PrivateSession::start(home.path(), &error);
    EXPECT_TRUE(session) << error.toStdString();
    return session;
}

// "unix:path=/some/socket,guid=..." -> "/some/socket".
QString socketOf(const QString &address)
{
    const QString prefix = QStringLiteral("unix:path=");
    return address.startsWith(prefix) ? address.mid(prefix.size()).section(u',', 0, 0) : QString();
}

QByteArrayList environmentOf(pid_t pid)
{
    QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
    return environ.open(QIODevice::ReadOnly) ? environ.readAll().split('\0') : QByteArrayList();
}

TEST(AccessibilityBus, ServesTheSessionFromItsPrivateRuntimeFolderAndEndsWithAllItStarted)
{
    const QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const std::unique_ptr<PrivateSession> session = startSession(home);
    ASSERT_TRUE(session);
    // A display the launcher must leave alone: another session may read
    // its readers' bus from it.
    qputenv("DISPLAY", ":4242");
    QString error;
    std::unique_ptr<AccessibilityBus> bus = AccessibilityBus::start(*session, &error);
    qunsetenv("DISPLAY");
    ASSERT_TRUE(bus) << error.toStdString();

    // The socket is the user's own, in the session's private runtime folder.
    const std::optional<QString> runtime = platform::privateRuntimeFolder();
    ASSERT_TRUE(runtime);
    const QString socket = socketOf(bus->address());
    EXPECT_TRUE(socket.startsWith(*runtime + QLatin1Char('/'))) << qPrintable(bus->address());
    struct stat socketInfo {};
    ASSERT_EQ(::stat(QFile::encodeName(socket).constData(), &socketInfo), 0) << qPrintable(socket);
    EXPECT_TRUE(S_ISSOCK(socketInfo.st_mode));
    EXPECT_EQ(socketInfo.st_uid, ::geteuid());
    EXPECT_EQ(QFileInfo(bus->logPath()).dir().canonicalPath(), *runtime);

    // Applications started from now on expose themselves, and screen
    // readers learn that accessibility is on.
    EXPECT_EQ(qgetenv(platform::kQtAccessibilityVariable.constData()), "1");
    const QDBusConnection sessionBus = platform::desktopBus();
    const QDBusReply<QDBusVariant> enabled = sessionBus.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get")) << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled"));
    ASSERT_TRUE(enabled.isValid()) << enabled.error().message().toStdString();
    EXPECT_TRUE(enabled.value().variant().toBool());

    // A screen reader reaches the registry through the bus, which starts it.
    {
        QDBusConnection reader = QDBusConnection::connectToBus(bus->address(), QStringLiteral("reader"));
        ASSERT_TRUE(reader.isConnected()) << reader.lastError().message().toStdString();
        const QDBusReply<void> started = reader.interface()->startService(QStringLiteral("org.a11y.atspi.Registry"));
        EXPECT_TRUE(started.isValid()) << started.error().message().toStdString();
        EXPECT_TRUE(reader.interface()->isServiceRegistered(QStringLiteral("org.a11y.atspi.Registry")).value());
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("reader"));
    const QList<pid_t> started = platform::processesWithEnvironment("DBUS_SESSION_BUS_ADDRESS=" + session->busAddress().toUtf8());
    ASSERT_GE(started.size(), 3) << "the launcher, its bus and the registry";
    for (const pid_t pid : started)
        EXPECT_FALSE(environmentOf(pid).contains("DISPLAY=:4242")) << pid;

    bus->end();
    EXPECT_EQ(platform::waitForEnd(started, std::chrono::milliseconds(0)), QList<pid_t>());
    EXPECT_FALSE(sessionBus.interface()->isServiceRegistered(QStringLiteral("org.a11y.Bus")).value());
}

TEST(AccessibilityBus, AMissingLauncherIsNamedWithWhatToInstallAndChangesNothing)
{
    const QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const std::unique_ptr<PrivateSession> session = startSession(home);
    ASSERT_TRUE(session);
    const struct {
        const char *launcher; // nullptr: at-spi2-core's own
        const char *says;
    } cases[] = {
        {"/nonexistent/at-spi-bus-launcher", "/nonexistent/at-spi-bus-launcher"},
        // A launcher that ends at once serves nothing.
        {"/bin/false", "did not start"},
    };
    for (const auto &[launcher, says] : cases) {
        SCOPED_TRACE(launcher);
        qputenv(platform::kAccessibilityBusLauncherVariable.constData(), launcher);
        QString error;
        EXPECT_FALSE(AccessibilityBus::start(*session, &error));
        EXPECT_TRUE(error.contains(QLatin1String(says))) << error.toStdString();
        EXPECT_FALSE(qEnvironmentVariableIsSet(platform::kQtAccessibilityVariable.constData()));
    }
    qunsetenv(platform::kAccessibilityBusLauncherVariable.constData());
    EXPECT_EQ(platform::processesWithEnvironment("DBUS_SESSION_BUS_ADDRESS=" + session->busAddress().toUtf8()),
              QList<pid_t>());
}

} // namespace
