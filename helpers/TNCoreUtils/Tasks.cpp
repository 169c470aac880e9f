/*
 * Asks a running child process to terminate and returns without waiting for it to end; a process
 * that is still starting counts as not running.
 */
#include "helpers/TNCoreUtils/Tasks.h"

namespace TNCoreUtils {

bool tnTerminate(QProcess &task)
{
    if (task.state() != QProcess::Running)
        return false;
    task.terminate();
    return true;
}

} // namespace TNCoreUtils
