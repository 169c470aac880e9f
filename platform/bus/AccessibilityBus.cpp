#include "platform/bus/AccessibilityBus.h"

#include "platform/bus/BusProcesses.h"
#include "platform/bus/DesktopBus.h"
#include "platform/foundation/PrivateFolders.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace platform {

namespace {

using namespace std::chrono_literals;

const QString kBusService = QStringLiteral("org.a11y.Bus");

// Where at-spi2-core puts its launcher: Debian 12 and most systems, then
// older Debian and Ubuntu releases.
const QStringList kLauncherPlaces = {QStringLiteral("/usr/libexec/at-spi-bus-launcher"),
                                     QStringLiteral("/usr/lib/at-spi2-core/at-spi-bus-launcher")};

// The launcher answers within a few hundred milliseconds; a loaded machine
// running tests in parallel may take some seconds.
constexpr std::chrono::milliseconds kStartTimeout = 10s;
constexpr std::chrono::milliseconds kEndTimeout = 5s;

std::optional<QString> launcherPath(QString *error)
{
    const QString named = qEnvironmentVariable(kAccessibilityBusLauncherVariable.constData());
    for (const QString &place : named.isEmpty() ? kLauncherPlaces : QStringList{named}) {
        if (QFileInfo(place).isExecutable())
            return place;
    }
    *error = named.isEmpty()
        ? QStringLiteral("at-spi2-core is not installed (install it with 'apt-get install at-spi2-core' or 'make deps')")
        : QStringLiteral("%1 names no program to run (%2)").arg(QString::fromLatin1(kAccessibilityBusLauncherVariable), named);
    return std::nullopt;
}

} // namespace

std::unique_ptr<AccessibilityBus> AccessibilityBus::start(PrivateSession &session, QString *error)
{
    const std::optional<QString> launcher = launcherPath(error);
    if (!launcher)
        return nullptr;
    const std::optional<QString> runtime = privateRuntimeFolder();
    if (!runtime) {
        *error = QStringLiteral("the session's runtime folder is not private to its user");
        return nullptr;
    }
    std::unique_ptr<AccessibilityBus> bus(new AccessibilityBus);
    bus->m_logPath = *runtime + QLatin1Char('/') + kAccessibilityBusLogName;
    if (!bus->launch(*launcher, error))
        return nullptr;
    // For every application started from now on: Qt 6.4 reads this once, at
    // the start of each application.
    session.setEnvironment(kQtAccessibilityVariable, QStringLiteral("1"));
    return bus;
}

bool AccessibilityBus::launch(const QString &launcher, QString *error)
{
    m_launcher.setProgram(launcher);
    // Accessibility is on ("IsEnabled"), which tells screen readers and the
    // toolkits that read it; the bus starts now, not on the first question.
    m_launcher.setArguments({QStringLiteral("--launch-immediately"), QStringLiteral("--a11y=1")});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Given a display, the launcher would write the bus's address on it for
    // every program on that display, and erase it when it ends, whoever had
    // put it there: a desktop on a display it shares with another session
    // would take that session's readers away. The session's own programs
    // find the bus on the session's bus.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    m_launcher.setProcessEnvironment(environment);
    m_launcher.setWorkingDirectory(QStringLiteral("/"));
    m_launcher.setStandardInputFile(QProcess::nullDevice());
    m_launcher.setProcessChannelMode(QProcess::MergedChannels);
    m_launcher.setStandardOutputFile(m_logPath, QIODevice::Append);
    // A process group of its own holds the launcher, its bus and the
    // registry that bus starts (which leaves its parent), so that ending the
    // group ends them all. The launcher ends with its starter, even one that
    // crashes; the registry then sees the session's bus go and ends too.
    m_launcher.setChildProcessModifier([] {
        ::setsid();
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });

    const QDBusConnection sessionBus = desktopBus();
    QEventLoop loop;
    QDBusServiceWatcher watcher(kBusService, sessionBus, QDBusServiceWatcher::WatchForRegistration);
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, &QEventLoop::quit);
    QObject::connect(&m_launcher, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    m_launcher.start();
    if (!m_launcher.waitForStarted(-1)) {
        *error = QStringLiteral("cannot run %1: %2").arg(launcher, m_launcher.errorString());
        return false;
    }
    m_group = pid_t(m_launcher.processId());
    const auto registered = [&sessionBus] { return sessionBus.interface()->isServiceRegistered(kBusService).value(); };
    if (!registered()) {
        timeout.start(kStartTimeout);
        loop.exec();
    }
    if (registered()) {
        const QDBusReply<QString> reply = sessionBus.call(
            QDBusMessage::createMethodCall(kBusService, QStringLiteral("/org/a11y/bus"), kBusService, QStringLiteral("GetAddress")));
        m_address = reply.isValid() ? reply.value() : QString();
    }
    if (m_address.isEmpty()) {
        end();
        *error = QStringLiteral("the accessibility bus did not start (its log: %1)").arg(m_logPath);
        return false;
    }
    return true;
}

AccessibilityBus::~AccessibilityBus()
{
    end();
}

void AccessibilityBus::end()
{
    if (m_group <= 0)
        return;
    // The group outlives the launcher when the launcher ends first.
    const QList<pid_t> members = processesInGroup(m_group);
    ::kill(-m_group, SIGTERM);
    m_group = 0;
    const QList<pid_t> left = waitForEnd(members, kEndTimeout);
    for (const pid_t pid : left)
        ::kill(pid, SIGKILL);
    waitForEnd(left, kEndTimeout);
    m_launcher.waitForFinished(int(std::chrono::milliseconds(kEndTimeout).count()));
}

} // namespace platform
