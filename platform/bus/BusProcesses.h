#pragma once
// Finding and waiting for processes that are not our children.

#include <QByteArray>
#include <QList>

#include <chrono>
#include <sys/types.h>

namespace platform {

// The processes, other than the caller, whose initial environment holds the
// entry ("NAME=value") exactly.
QList<pid_t> processesWithEnvironment(const QByteArray &entry);

// The processes, other than the caller, of the process group.
QList<pid_t> processesInGroup(pid_t group);

// Waits until the processes have ended or the time is up; returns those still
// running.
QList<pid_t> waitForEnd(const QList<pid_t> &pids, std::chrono::milliseconds timeout);

} // namespace platform
