#include "platform/bus/BusProcesses.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <functional>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <vector>

namespace platform {

namespace {

// The processes other than the caller for which the test holds.
QList<pid_t> processesWhere(const std::function<bool(pid_t)> &test)
{
    QList<pid_t> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : entries) {
        bool numeric = false;
        const pid_t pid = pid_t(name.toInt(&numeric));
        if (numeric && pid != ::getpid() && test(pid))
            found.append(pid);
    }
    return found;
}

} // namespace

QList<pid_t> processesWithEnvironment(const QByteArray &entry)
{
    return processesWhere([&entry](pid_t pid) {
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        return environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(entry);
    });
}

QList<pid_t> processesInGroup(pid_t group)
{
    return processesWhere([group](pid_t pid) { return ::getpgid(pid) == group; });
}

QList<pid_t> waitForEnd(const QList<pid_t> &pids, std::chrono::milliseconds timeout)
{
    // A pidfd becomes readable when its process ends, child of ours or not;
    // poll() skips entries whose fd is negative, which marks the ended ones.
    std::vector<pollfd> watched;
    QList<pid_t> watchedPids;
    for (const pid_t pid : pids) {
        const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
        if (fd < 0)
            continue; // already gone
        watched.push_back({fd, POLLIN, 0});
        watchedPids.append(pid);
    }
    const QDeadlineTimer deadline(timeout);
    auto running = [&watched] {
        return std::any_of(watched.cbegin(), watched.cend(), [](const pollfd &entry) { return entry.fd >= 0; });
    };
    // At least one look, so that a time-out of zero still sees the ended ones.
    while (running()) {
        if (::poll(watched.data(), watched.size(), int(deadline.remainingTime())) < 0)
            break;
        for (pollfd &entry : watched) {
            if (entry.fd >= 0 && (entry.revents & POLLIN)) {
                ::close(entry.fd);
                entry.fd = -1;
            }
        }
        if (deadline.hasExpired())
            break;
    }
    QList<pid_t> left;
    for (std::size_t i = 0; i < watched.size(); ++i) {
        if (watched[i].fd >= 0) {
            ::close(watched[i].fd);
            left.append(watchedPids[qsizetype(i)]);
        }
    }
    return left;
}

} // namespace platform
