/*
 * Runs a dbus-daemon of its own and points this process's environment at it, so that programs
 * started from here join that bus. Starting goes from the runtime folder to the daemon and then to
 * the environment, which needs the address the daemon printed. Each variable is saved before its
 * first change and put back at the end, after the session's processes and the bus have been ended.
 * Two free functions serve programs inside the session: they check the variables they inherited
 * against the live system before acting on them.
 */
#include "platform/bus/PrivateSession.h"

#include "platform/bus/BusProcesses.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

using namespace std::chrono_literals;

// Besides leading programs to the bus, this variable is the mark by which processes() recognises
// the session's members.
const QByteArray kBusVariable = QByteArrayLiteral("DBUS_SESSION_BUS_ADDRESS");

// An arg() call fills every place of the lowest marker left, so kBusConnectionsPerUser sets both
// %3 limits and the calls must keep their order. The folder is escaped because a "&" in its path
// would break the XML. With "unix:dir=" the daemon picks the socket's name itself, so startBus()
// has to read the address from its output.
QString busConfiguration(const QString &socketFolder)
{
    // Same-user connections only (the daemon's default), no activation, and
    // the bounds of PrivateSession.h.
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
  <limit name="max_message_size">%2</limit>
  <limit name="max_connections_per_user">%3</limit>
  <limit name="max_completed_connections">%3</limit>
  <limit name="max_incomplete_connections">%4</limit>
  <limit name="auth_timeout">%5</limit>
</busconfig>
)")
        .arg(socketFolder.toHtmlEscaped())
        .arg(kBusMessageSizeLimit)
        .arg(kBusConnectionsPerUser)
        .arg(kBusIncompleteConnections)
        .arg(kBusAuthenticationTimeoutMs);
}

// A home must be a folder we can write to, or one we can make.
bool usableHome(const QString &home, QString *error)
{
    const QFileInfo info(home);
    if (info.exists() && !info.isDir()) {
        *error = home + QStringLiteral(" is not a folder");
        return false;
    }
    // Succeeds as well for a folder that is already there, which is why being writable is tested
    // separately below.
    if (!QDir().mkpath(home)) {
        *error = QStringLiteral("cannot make the folder ") + home;
        return false;
    }
    if (!QFileInfo(home).isWritable()) {
        *error = QStringLiteral("cannot write to ") + home;
        return false;
    }
    return true;
}

// The start time of a process, in clock ticks after boot: field 22 of
// /proc/PID/stat, counted after the command name (which may hold anything).
std::optional<QByteArray> startTimeOf(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.read(4096);
    // The last parenthesis, since the name may hold some itself: "7 (a) b) S 1" is cut after "b)".
    const qsizetype nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(nameEnd + 1).simplified().split(' ');
    // The first field after the name is field 3, at index 0, so field 22 stands at index 19 and at
    // least 20 fields are needed.
    constexpr qsizetype kStartTimeAfterName = 22 - 3;
    if (fields.size() <= kStartTimeAfterName)
        return std::nullopt;
    return fields.at(kStartTimeAfterName);
}

} // namespace

bool endPrivateSession(QString *error)
{
    const QByteArray session = qgetenv(kPrivateSessionVariable.constData());
    // enter() sets both variables to the same address. If they differ, this process has since been
    // pointed at another bus and is not in the session it was started in.
    if (session.isEmpty() || session != qgetenv(kBusVariable.constData())) {
        *error = QStringLiteral("not inside a private session");
        return false;
    }
    const QList<QByteArray> leader = qgetenv(kSessionLeaderVariable.constData()).split(' ');
    bool isNumber = false;
    const pid_t pid = leader.size() == 2 ? pid_t(leader.at(0).toInt(&isNumber)) : 0;
    // The variable reads like "4711 123456", pid and start time; when unset it splits into one
    // empty field and fails here. Pids up to 1 are refused because kill() takes 0 and negative
    // numbers for whole groups, and 1 is the init process.
    if (!isNumber || pid <= 1 || pid == ::getpid()) {
        *error = QStringLiteral("the session has no leader to end it");
        return false;
    }
    // A pid may be in use again after the leader ended, but the new process then has another start
    // time. An unreadable start time also compares unequal.
    if (startTimeOf(pid) != leader.at(1)) {
        *error = QStringLiteral("the session's leader is gone");
        return false;
    }
    if (::kill(pid, SIGTERM) != 0) {
        *error = QStringLiteral("cannot reach the session's leader: ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Tells that the signal was sent, not that the session has ended.
    return true;
}

std::unique_ptr<PrivateSession> PrivateSession::start(const QString &home, QString *error)
{
    if (!home.isEmpty() && !usableHome(QDir(home).absolutePath(), error))
        return nullptr;
    std::unique_ptr<PrivateSession> session(new PrivateSession);
    if (!session->m_runtime.isValid()) {
        *error = QStringLiteral("cannot make a runtime folder: ") + session->m_runtime.errorString();
        return nullptr;
    }
    if (!session->startBus(error) || !session->enter(home, error))
        return nullptr;
    return session;
}

PrivateSession::~PrivateSession()
{
    end();
}

bool PrivateSession::startBus(QString *error)
{
    const QString configPath = m_runtime.filePath(QStringLiteral("bus.conf"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly) || config.write(busConfiguration(m_runtime.path()).toUtf8()) < 0) {
        *error = QStringLiteral("cannot write ") + configPath;
        return false;
    }
    // Flushes the text to disk, where the daemon reads it as it starts.
    config.close();
    m_bus.setProgram(QStringLiteral("dbus-daemon"));
    // Without --nofork the daemon would leave this QProcess, and end() could neither stop it nor
    // wait for it. The address goes to descriptor 1, its standard output, which is read below.
    m_bus.setArguments({QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                        QStringLiteral("--config-file=") + configPath});
    // As root in a container it complains about its file limit on every start.
    m_bus.setStandardErrorFile(QProcess::nullDevice());
    // The bus dies with whoever started it, even when that one crashes; its
    // applications then see the bus go and end too.
    m_bus.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_bus.start(QIODevice::ReadOnly);
    const QDeadlineTimer deadline(10s);
    // Output may arrive in pieces, so the loop waits for a whole line. A daemon that exits early
    // ends the wait at once instead of using up the 10 seconds.
    while (!m_bus.canReadLine() && m_bus.state() != QProcess::NotRunning && !deadline.hasExpired())
        m_bus.waitForReadyRead(int(deadline.remainingTime()));
    m_busAddress = QString::fromUtf8(m_bus.readLine()).trimmed();
    if (m_busAddress.isEmpty()) {
        *error = QStringLiteral("cannot start dbus-daemon: ") + m_bus.errorString();
        m_bus.kill();
        m_bus.waitForFinished();
        // Keeps the destructor from running end(): with an empty address, processes() would match
        // programs whose bus variable is empty, and those would be killed.
        m_ended = true;
        return false;
    }
    return true;
}

void PrivateSession::setEnvironment(const QByteArray &name, const QString &value)
{
    // Only the first change saves, so a variable set twice still gets back its value from before
    // the session. An empty optional means it was unset, which differs from set but empty.
    if (!m_savedEnvironment.contains(name))
        m_savedEnvironment.insert(name, qEnvironmentVariableIsSet(name.constData()) ? std::optional(qgetenv(name.constData()))
                                                                                    : std::nullopt);
    qputenv(name.constData(), value.toUtf8());
}

void PrivateSession::setLeader()
{
    const pid_t self = ::getpid();
    // If the start time cannot be read the variable is left alone, as a pid by itself would not
    // pass the check in endPrivateSession().
    if (const std::optional<QByteArray> started = startTimeOf(self))
        setEnvironment(kSessionLeaderVariable, QStringLiteral("%1 %2").arg(self).arg(QString::fromLatin1(*started)));
}

bool PrivateSession::enter(const QString &home, QString *error)
{
    setEnvironment(kBusVariable, m_busAddress);
    setEnvironment(kPrivateSessionVariable, m_busAddress);
    // A session started inside another has no leader until it names one.
    setEnvironment(kSessionLeaderVariable, QString());
    // The call before it serves to save the outer session's leader for the end; removing the
    // variable then leaves programs in this session with none.
    qunsetenv(kSessionLeaderVariable.constData());
    // Every session has a runtime folder of its own, as a login session
    // does; Qt's GUI applications expect one.
    const QString runtime = m_runtime.filePath(QStringLiteral("run"));
    QDir().mkpath(runtime);
    // mkpath() follows the umask, so the mode is set afterwards, to 0700: a runtime folder must be
    // open to its user alone.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setEnvironment("XDG_RUNTIME_DIR", runtime);
    // Applications that a tool launches into the session write their errors
    // where the session's own go, for as long as the session lasts.
    handDownErrors();
    if (home.isEmpty())
        return true;
    const QString root = QDir(home).absolutePath();
    // HOME alone would not do: XDG variables inherited from the caller take precedence over the
    // defaults below HOME.
    const std::pair<QByteArray, QString> folders[] = {
        {"HOME", root},
        {"XDG_CONFIG_HOME", root + QStringLiteral("/.config")},
        {"XDG_DATA_HOME", root + QStringLiteral("/.local/share")},
        {"XDG_STATE_HOME", root + QStringLiteral("/.local/state")},
        {"XDG_CACHE_HOME", root + QStringLiteral("/.cache")},
    };
    for (const auto &[name, folder] : folders) {
        if (!QDir().mkpath(folder)) {
            *error = QStringLiteral("cannot make the folder ") + folder;
            // Stops the bus and takes back the variables set so far, as some already point into
            // the session.
            end();
            return false;
        }
        setEnvironment(name, folder);
    }
    return true;
}

void PrivateSession::handDownErrors()
{
    // Above the descriptors programs open first, and inherited, unlike
    // everything else this process opens.
    constexpr int kLowestHandedDown = 10;
    struct stat errors {};
    // Gives the lowest free descriptor from 10 up. F_DUPFD leaves close-on-exec off, so the copy
    // survives into the programs started later.
    m_errorDescriptor = ::fcntl(STDERR_FILENO, F_DUPFD, kLowestHandedDown);
    if (m_errorDescriptor < 0 || ::fstat(m_errorDescriptor, &errors) != 0)
        return; // the applications' errors go nowhere, as without a standard error
    // Device and inode go along with the number, because in another program the same number may
    // stand for a different file.
    setEnvironment(kSessionErrorDescriptorVariable,
                   QStringLiteral("%1 %2 %3").arg(m_errorDescriptor).arg(errors.st_dev).arg(errors.st_ino));
}

std::optional<int> sessionErrorDescriptor()
{
    const QList<QByteArray> fields = qgetenv(kSessionErrorDescriptorVariable.constData()).split(' ');
    bool ok[3] = {false, false, false};
    const int descriptor = fields.value(0).toInt(&ok[0]);
    const quint64 device = fields.value(1).toULongLong(&ok[1]);
    const quint64 inode = fields.value(2).toULongLong(&ok[2]);
    struct stat opened {};
    // Guards against a program that inherited the variable but not the descriptor, or reused its
    // number. Descriptors 0 to 2 are refused as the program's own standard streams. value() above
    // yields an empty field where one is missing, so the count can be tested this late.
    if (fields.size() != 3 || !ok[0] || !ok[1] || !ok[2] || descriptor <= STDERR_FILENO
        || ::fstat(descriptor, &opened) != 0 || opened.st_dev != device || opened.st_ino != inode)
        return std::nullopt;
    return descriptor;
}

void PrivateSession::restoreEnvironment()
{
    for (auto saved = m_savedEnvironment.cbegin(); saved != m_savedEnvironment.cend(); ++saved) {
        if (saved.value())
            qputenv(saved.key().constData(), *saved.value());
        else
            qunsetenv(saved.key().constData());
    }
    m_savedEnvironment.clear();
}

QList<pid_t> PrivateSession::processes() const
{
    // The daemon was started before enter() set the variable, so it is not among these and end()
    // stops it on its own.
    return processesWithEnvironment(kBusVariable + '=' + m_busAddress.toUtf8());
}

void PrivateSession::end(std::chrono::milliseconds grace)
{
    if (m_ended)
        return;
    // Set before the work, so that the destructor's call after an explicit end() does nothing.
    m_ended = true;
    // No signal is sent at first: the processes have the grace time to end by themselves, with the
    // bus still up, and only those left are killed.
    const QList<pid_t> remaining = waitForEnd(processes(), grace);
    for (const pid_t pid : remaining)
        ::kill(pid, SIGKILL);
    waitForEnd(remaining, 5s);
    m_bus.terminate();
    if (!m_bus.waitForFinished(5000)) {
        m_bus.kill();
        m_bus.waitForFinished();
    }
    restoreEnvironment();
    // By now restoreEnvironment() has taken back the variable that names this descriptor, so
    // programs started later are not pointed to a closed one.
    if (m_errorDescriptor >= 0)
        ::close(m_errorDescriptor);
    m_errorDescriptor = -1;
}

} // namespace platform
