/*
 * Both functions read the environment afresh on each call, and a platform named for Qt outranks
 * the display variables.
 */
#include "platform/application/DisplayChoice.h"

#include <QString>

namespace platform {

namespace {

bool namesDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

bool windowsShowOnDisplay()
{
    // "offscreen:configfile=..." carries the platform's options after a colon.
    const QString named = qEnvironmentVariable("QT_QPA_PLATFORM").section(u':', 0, 0);
    if (named.isEmpty())
        return namesDisplay();
    // Any other name counts as a display, even with neither display variable set.
    return named != QLatin1String("offscreen") && named != QLatin1String("minimal");
}

void drawOffscreenWithoutDisplay()
{
    if (!namesDisplay() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace platform
