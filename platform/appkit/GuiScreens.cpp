#include "platform/appkit/GuiScreens.h"

#include "platform/application/NSScreen.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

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

namespace platform {

void useGuiScreens()
{
    setWindowSystemScreens(guiScreens);
}

} // namespace platform
