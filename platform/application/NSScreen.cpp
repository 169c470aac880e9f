#include "platform/application/NSScreen.h"

#include "platform/application/ScreenConfiguration.h"

#include <QDebug>

NSScreen::NSScreen(const NSRect &frame, const NSRect &visibleFrame)
    : m_frame(frame)
    , m_visibleFrame(visibleFrame)
{
}

namespace {

QList<NSScreen> configuredScreens()
{
    const QString text = qEnvironmentVariable(platform::kScreensVariable);
    if (text.isEmpty())
        return {};
    platform::ScreenConfiguration configuration = platform::parseScreenConfiguration(text);
    if (!configuration.error.isEmpty()) {
        // The desktop checks the text before it hands it on, so this one was
        // set by hand: say why once, then carry on as if it were not there.
        static QString reported;
        if (reported != text) {
            reported = text;
            qWarning().noquote() << platform::kScreensVariable << "ignored:" << configuration.error;
        }
    }
    return configuration.screens;
}

std::function<QList<NSScreen>()> &windowSystemScreens()
{
    static std::function<QList<NSScreen>()> screens;
    return screens;
}

} // namespace

QList<NSScreen> NSScreen::screens()
{
    if (QList<NSScreen> screens = configuredScreens(); !screens.isEmpty())
        return screens;
    if (windowSystemScreens()) {
        if (QList<NSScreen> screens = windowSystemScreens()(); !screens.isEmpty())
            return screens;
    }
    return platform::parseScreenConfiguration(u"1440x900").screens;
}

namespace platform {

void setWindowSystemScreens(std::function<QList<NSScreen>()> screens)
{
    windowSystemScreens() = std::move(screens);
}

} // namespace platform
