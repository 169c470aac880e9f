/*
 * Runs a D-Bus daemon of its own and points this process's environment at it, so that applications
 * launched from here join a separate desktop. start brings up the bus and then enters the desktop;
 * startFinder is an optional step after that. end asks the applications to quit, kills those that
 * stay, stops the bus and puts the environment back. The environment belongs to the whole process,
 * so between start and end other code in it sees the changed variables too.
 */
#include "desktop/PrivateDesktop.h"

#include "desktop/ProcessEnding.h"
#include "platform/appkit/ScreenConfiguration.h"
#include "platform/appleevents/AESend.h"
#include "platform/foundation/SystemLog.h"
#include "platform/processes/ApplicationLaunch.h"
#include "platform/processes/Processes.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <chrono>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace desktop {

namespace {

using namespace std::chrono_literals;

// Ties two steps together: enter sets this variable for launched processes, and processes() later
// finds them by it.
const QByteArray kBusVariable = QByteArrayLiteral("DBUS_SESSION_BUS_ADDRESS");

// The folder is escaped because it lands in XML, where a plain "&" in the path would make the
// configuration unreadable. The message limit is 64 MiB (64 * 1024 * 1024 bytes).
QString busConfiguration(const QString &socketFolder)
{
    // Same-user connections only (the daemon's default), no activation, and
    // room for the largest flattened event.
    return QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <limit name="max_message_size">67108864</limit>
</busconfig>
)")
        .arg(socketFolder.toHtmlEscaped());
}

// Sends each quit without asking for a reply, so an application that hangs cannot hold up the
// loop. Waiting for the applications to go is left to end().
void quitApplications()
{
    constexpr AEEventClass kCoreEventClass = fourCharCode("aevt");
    constexpr AEEventID kAEQuitApplication = fourCharCode("quit");
    ProcessSerialNumber psn;
    while (GetNextProcess(&psn) == noErr) {
        const AEAddressDesc address = {typeProcessSerialNumber,
                                       QByteArray(reinterpret_cast<const char *>(&psn), sizeof psn)};
        AppleEvent quit;
        AECreateAppleEvent(kCoreEventClass, kAEQuitApplication, &address, kAutoGenerateReturnID, kAnyTransactionID, quit);
        AppleEvent reply;
        AESend(quit, reply, kAENoReply, kAENormalPriority, kAEDefaultTimeout);
    }
}

} // namespace

std::unique_ptr<PrivateDesktop> PrivateDesktop::start(const QString &home, const QString &screens)
{
    std::unique_ptr<PrivateDesktop> desktop(new PrivateDesktop);
    if (!desktop->m_runtime.isValid() || !desktop->startBus())
        return nullptr;
    // Comes after startBus because it exports the address that the daemon reported there.
    desktop->enter(home, screens);
    return desktop;
}

std::optional<ProcessSerialNumber> PrivateDesktop::startFinder()
{
    const std::optional<platform::LaunchedApplication> launched =
        platform::launchApplication(QStringLiteral("com.apple.finder"), platform::LaunchInstance::ReuseRunning);
    if (!launched)
        return std::nullopt;
    const std::optional<ProcessSerialNumber> finder = platform::waitForApplication(launched->pid, 30s);
    if (!finder)
        NSLog("The Finder did not join the desktop");
    return finder;
}

PrivateDesktop::~PrivateDesktop()
{
    end();
}

bool PrivateDesktop::startBus()
{
    const QString configPath = m_runtime.filePath(QStringLiteral("bus.conf"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly) || config.write(busConfiguration(m_runtime.path()).toUtf8()) < 0) {
        NSLogLine(QStringLiteral("Could not write ") + configPath);
        return false;
    }
    config.close();
    m_bus.setProgram(QStringLiteral("dbus-daemon"));
    // With --nofork the daemon stays the very child that m_bus holds, so it can be waited for and
    // killed through it. The address goes to descriptor 1, its standard output, which is read
    // below.
    m_bus.setArguments({QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                        QStringLiteral("--config-file=") + configPath});
    // As root in a container it complains about its file limit on every start.
    m_bus.setStandardErrorFile(QProcess::nullDevice());
    // The bus dies with whoever started it, even when that one crashes; its
    // applications then see the bus go and end too.
    m_bus.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // Linux sends the parent-death signal when the thread that forked the child ends, so the
    // calling thread has to outlive the desktop.
    m_bus.start(QIODevice::ReadOnly);
    const QDeadlineTimer deadline(10s);
    // The configuration names only a folder for the socket, so the full address is known once the
    // daemon prints it. Output may arrive in pieces, hence the wait for a whole line; a daemon
    // that exits ends the wait before the 10 seconds are up.
    while (!m_bus.canReadLine() && m_bus.state() != QProcess::NotRunning && !deadline.hasExpired())
        m_bus.waitForReadyRead(int(deadline.remainingTime()));
    m_busAddress = QString::fromUtf8(m_bus.readLine()).trimmed();
    if (m_busAddress.isEmpty()) {
        NSLogLine(QStringLiteral("Could not start dbus-daemon: ") + m_bus.errorString());
        m_bus.kill();
        m_bus.waitForFinished();
        return false;
    }
    return true;
}

void PrivateDesktop::setEnvironment(const QByteArray &name, const QString &value)
{
    // Only the first value is saved. If HOME is /a and is set to /b and then /c, /a is what comes
    // back. A variable that was unset is saved as nullopt, which keeps it apart from one that was
    // empty.
    if (!m_savedEnvironment.contains(name))
        m_savedEnvironment.insert(name, qEnvironmentVariableIsSet(name.constData()) ? std::optional(qgetenv(name.constData()))
                                                                                    : std::nullopt);
    qputenv(name.constData(), value.toUtf8());
}

void PrivateDesktop::enter(const QString &home, const QString &screens)
{
    setEnvironment(kBusVariable, m_busAddress);
    if (!screens.isEmpty())
        setEnvironment(platform::kScreensVariable, screens);
    if (home.isEmpty())
        return;
    const QString root = QDir(home).absolutePath();
    const QString runtime = m_runtime.filePath(QStringLiteral("run"));
    QDir().mkpath(runtime);
    // The XDG base directory specification wants the runtime folder open to its owner alone, mode
    // 0700.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The XDG folders are set as well as HOME because inherited values would take precedence over
    // the defaults below the new home.
    const std::pair<QByteArray, QString> folders[] = {
        {"HOME", root},
        {"XDG_CONFIG_HOME", root + QStringLiteral("/.config")},
        {"XDG_DATA_HOME", root + QStringLiteral("/.local/share")},
        {"XDG_STATE_HOME", root + QStringLiteral("/.local/state")},
        {"XDG_CACHE_HOME", root + QStringLiteral("/.cache")},
        {"XDG_RUNTIME_DIR", runtime},
    };
    for (const auto &[name, folder] : folders) {
        QDir().mkpath(folder);
        setEnvironment(name, folder);
    }
}

void PrivateDesktop::restoreEnvironment()
{
    for (auto saved = m_savedEnvironment.cbegin(); saved != m_savedEnvironment.cend(); ++saved) {
        if (saved.value())
            qputenv(saved.key().constData(), *saved.value());
        else
            qunsetenv(saved.key().constData());
    }
    m_savedEnvironment.clear();
}

QList<pid_t> PrivateDesktop::processes() const
{
    // Matches the whole NAME=value entry, so processes of a desktop with another bus address are
    // left out.
    return processesWithEnvironment(kBusVariable + '=' + m_busAddress.toUtf8());
}

void PrivateDesktop::end()
{
    if (m_ended)
        return;
    m_ended = true;
    // Politely first, as the desktop's log-out does; then by force.
    quitApplications();
    // Waits up to a second for the applications to quit by themselves; those still there are
    // killed.
    const QList<pid_t> remaining = waitForEnd(processes(), 1s);
    for (const pid_t pid : remaining)
        ::kill(pid, SIGKILL);
    waitForEnd(remaining, 5s);
    // The bus goes after the applications because the quit events travel over it.
    m_bus.terminate();
    if (!m_bus.waitForFinished(5000)) {
        m_bus.kill();
        m_bus.waitForFinished();
    }
    restoreEnvironment();
}

} // namespace desktop
