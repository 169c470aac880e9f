/*
 * Keeps one observer for the whole process and calls it directly, within the notifying call; with
 * none installed the notice is dropped.
 */
#include "platform/foundation/SystemObserver.h"

namespace platform {
namespace {
SystemObserver &installedObserver()
{
    static SystemObserver observer;
    return observer;
}
} // namespace

void setSystemObserver(SystemObserver observer)
{
    installedObserver() = std::move(observer);
}

void notifySystemObserver(const SystemNotice &notice)
{
    if (const SystemObserver &observer = installedObserver())
        observer(notice);
}

} // namespace platform
