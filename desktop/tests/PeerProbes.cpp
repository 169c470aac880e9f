/*
 * Looks at a process from outside through Linux's /proc and descriptor calls, and reaches
 * applications by serial number over the desktop bus. The two probes that take a pid return
 * nothing when they cannot look, so a caller can tell that from a count of zero. pidOf turns a
 * serial number into the pid they need.
 */
#include "PeerProbes.h"

#include "platform/appleevents/AETransport.h"
#include "platform/bus/DesktopBus.h"
#include "platform/bus/SerialNumbers.h"
#include "platform/processes/Processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace desktop::testing {

std::optional<qint64> memoryKiB(pid_t pid, const char *field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The colon ends the name, so asking for "Seccomp" does not match "Seccomp_filters".
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (!line.startsWith(prefix))
            continue;
        bool ok = false;
        // From "VmRSS:   1234 kB" this leaves "1234 kB", then "1234"; a field that does not start
        // with a number gives nothing.
        const qint64 value = line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong(&ok);
        return ok ? std::optional(value) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<qint64> bytesWaitingIn(pid_t pid)
{
    const int process = int(::syscall(SYS_pidfd_open, pid, 0));
    if (process < 0)
        return std::nullopt;
    // Stays empty until one socket has answered, so zero means that sockets were read and held
    // nothing.
    std::optional<qint64> waiting;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    // The links of sockets point to no real path, and QDir lists such broken links only with
    // System.
    for (const QString &name : fds.entryList(QDir::Files | QDir::System)) {
        if (!QFileInfo(fds.filePath(name)).symLinkTarget().contains(QLatin1String("socket:")))
            continue;
        // A socket is looked at through a copy of the process's own descriptor.
        const int socket = int(::syscall(SYS_pidfd_getfd, process, name.toInt(), 0));
        if (socket < 0)
            continue;
        int bytes = 0;
        if (::ioctl(socket, FIONREAD, &bytes) == 0)
            waiting = waiting.value_or(0) + bytes;
        ::close(socket);
    }
    ::close(process);
    return waiting;
}

QDBusMessage callAppleEventMethod(const ProcessSerialNumber &target, const QByteArray &bytes, int timeoutMs)
{
    QDBusMessage call = QDBusMessage::createMethodCall(platform::busNameOfSerialNumber(target),
                                                       platform::kAppleEventsObjectPath,
                                                       platform::kAppleEventsInterface, QStringLiteral("Handle"));
    call << bytes;
    return platform::desktopBus().call(call, QDBus::Block, timeoutMs);
}

std::optional<pid_t> pidOf(const ProcessSerialNumber &psn)
{
    pid_t pid = 0;
    if (GetProcessPID(&psn, &pid) != noErr)
        return std::nullopt;
    return pid;
}

} // namespace desktop::testing
