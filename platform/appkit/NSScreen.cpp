#include "platform/appkit/NSScreen.h"

#include "platform/appkit/ScreenConfiguration.h"

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>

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

// Qt places screens from the top left of the virtual desktop with y growing
// downward; the Mac from the bottom left of the main screen with y upward.
QList<NSScreen> guiScreens()
{
    // Only a GUI application has screens; asking without one would abort.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return {};
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary)
        return {};
    const QRect main = primary->geometry();
    const auto toMac = [&main](const QRect &rect) {
        // From sizes, not QRect::bottom(), which is one short of the edge.
        return NSMakeRect(rect.x() - main.x(), (main.y() + main.height()) - (rect.y() + rect.height()),
            rect.width(), rect.height());
    };
    const auto fromQt = [&toMac](const QScreen *screen) {
        return NSScreen(toMac(screen->geometry()), toMac(screen->availableGeometry()));
    };

    QList<NSScreen> screens{fromQt(primary)};
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (screen != primary)
            screens.append(fromQt(screen));
    }
    return screens;
}

} // namespace

QList<NSScreen> NSScreen::screens()
{
    if (QList<NSScreen> screens = configuredScreens(); !screens.isEmpty())
        return screens;
    if (QList<NSScreen> screens = guiScreens(); !screens.isEmpty())
        return screens;
    return platform::parseScreenConfiguration(u"1440x900").screens;
}
