/*
 * Finds the pid behind a serial number, trying the cheap ways first: the caller's own number, then
 * the remembered connections, then a question to the bus daemon. An answer from the bus is
 * remembered along with a pidfd, which later shows whether the process still runs. The remembered
 * list owns these descriptors and belongs to one bus, so it is emptied when the bus generation
 * changes.
 */
#include "platform/bus/ConnectionProcesses.h"

#include "platform/bus/DesktopBus.h"
#include "platform/bus/SerialNumbers.h"

#include <QDBusConnectionInterface>

#include <algorithm>
#include <vector>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Does not close its pidfd itself, so the vector may copy and move entries; they must leave
// through erase() or clear(), which do.
struct RememberedConnection {
    ProcessSerialNumber psn;
    pid_t pid = 0;
    int pidfd = -1;
};

// Oldest first; small enough that a linear search beats any map.
struct Remembered {
    quint64 busGeneration = 0;
    std::vector<RememberedConnection> connections;

    ~Remembered() { clear(); }

    void clear()
    {
        for (const RememberedConnection &connection : connections)
            ::close(connection.pidfd);
        connections.clear();
    }

    void erase(std::vector<RememberedConnection>::iterator at)
    {
        ::close(at->pidfd);
        // Comes after the close, because erasing moves the later entries down and the iterator no
        // longer stands for this one.
        connections.erase(at);
    }
};

Remembered &remembered()
{
    static Remembered connections;
    const quint64 generation = platform::desktopBusGeneration();
    if (connections.busGeneration != generation) {
        connections.clear(); // another bus: its names mean other connections
        connections.busGeneration = generation;
    }
    return connections;
}

bool hasEnded(int pidfd)
{
    pollfd descriptor{pidfd, POLLIN, 0};
    // The time-out of 0 makes this a look, not a wait: 0 means still running, while 1 and -1 both
    // count as ended.
    return ::poll(&descriptor, 1, 0) != 0; // readable once the process has ended; an error says no more
}

int openProcess(pid_t pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    return -1;
#endif
}

} // namespace

namespace platform {

std::optional<pid_t> connectionProcessIdentifier(const ProcessSerialNumber &psn)
{
    // The bus numbers its connections from 1.0 on: {0, 0} and {0, 2} are no
    // connection's.
    if (psn.highLongOfPSN == 0)
        return std::nullopt;
    // Asked before the list, so the caller's own connection takes up neither an entry nor a
    // descriptor.
    if (currentSerialNumber() == psn)
        return ::getpid();
    Remembered &cache = remembered();
    const auto known = std::find_if(cache.connections.begin(), cache.connections.end(),
                                    [&](const RememberedConnection &c) { return c.psn == psn; });
    if (known != cache.connections.end()) {
        if (!hasEnded(known->pidfd))
            return known->pid;
        // The pid must not be given out any more, as the kernel may assign it to a new process.
        cache.erase(known);
        return std::nullopt;
    }

    QDBusConnection bus = desktopBus();
    if (!bus.isConnected())
        return std::nullopt;
    const QDBusReply<uint> answer = bus.interface()->servicePid(busNameOfSerialNumber(psn));
    if (!answer.isValid())
        return std::nullopt;
    const pid_t pid = pid_t(answer.value());
    // Without a pidfd (an old kernel, a sandbox) the bus is asked every time.
    const int pidfd = openProcess(pid);
    if (pidfd < 0)
        return pid;
    // At 64 entries the first one goes before the new one enters. A hit does not move an entry, so
    // this is the longest remembered, not the least used.
    if (cache.connections.size() >= size_t(kRememberedConnectionProcesses))
        cache.erase(cache.connections.begin());
    cache.connections.push_back({psn, pid, pidfd});
    return pid;
}

void forgetConnectionProcess(const ProcessSerialNumber &psn)
{
    Remembered &cache = remembered();
    const auto known = std::find_if(cache.connections.begin(), cache.connections.end(),
                                    [&](const RememberedConnection &c) { return c.psn == psn; });
    if (known != cache.connections.end())
        cache.erase(known);
}

} // namespace platform
