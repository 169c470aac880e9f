/*
 * NSBeep reads one shared function pointer to choose the bell, sounds it, and only then reports a
 * beep without text to the observer.
 */
#include "platform/foundation/SystemBeep.h"

#include "platform/foundation/SystemObserver.h"

#include <cstdio>

namespace platform {
namespace {
void (*displayBell)() = nullptr;
}

void setDisplayBell(void (*bell)())
{
    // Null brings the terminal bell back.
    displayBell = bell;
}
} // namespace platform

void NSBeep()
{
    if (platform::displayBell) {
        platform::displayBell();
    } else {
        std::fputc('\a', stderr);
        std::fflush(stderr);
    }
    platform::notifySystemObserver({platform::SystemNotice::Kind::Beep, {}});
}
