#pragma once
// Running tasks (child processes).

#include <QProcess>

namespace TNCoreUtils {

// True when the task was running and has been asked to terminate (SIGTERM);
// false when it was not running.
bool tnTerminate(QProcess &task);

} // namespace TNCoreUtils
