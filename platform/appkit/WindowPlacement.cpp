/*
 * Moves windows clear of the menu bar as they are shown, and keeps a few fixed Qt warnings out of
 * the log. Placement hangs on an application-wide event filter, which sees a show event before the
 * widget does. The log part puts its handler in front of the earlier one and passes on what it
 * does not drop.
 */
#include "platform/appkit/WindowPlacement.h"

#include "platform/application/NSScreen.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace {

class PlacementFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        auto *window = qobject_cast<QWidget *>(watched);
        // Windows already given a position stay put; move() sets this attribute as well, so a
        // window moved here is not moved again at its next show.
        if (!window || !window->isWindow() || window->testAttribute(Qt::WA_Moved))
            return false;
        // The visible frame's top in window coordinates (y down from the
        // main screen's top).
        const QList<NSScreen> screens = NSScreen::screens();
        const NSRect main = screens.first().frame();
        const NSRect visible = screens.first().visibleFrame();
        // Both tops are origin plus height: a screen 900 high with a visible frame of 875 from 0
        // gives 900 - 875 = 25.
        const int visibleTop = int((main.origin.y + main.size.height) - (visible.origin.y + visible.size.height));
        const QPoint place(qMax(window->x(), int(visible.origin.x)),
                           qMax(window->y(), visibleTop + platform::kTitleBarHeight));
        if (place != window->pos())
            window->move(place);
        return false;
    }
};

QtMessageHandler previousHandler = nullptr;

void dropOffscreenNotes(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    static const QStringList hints = {QStringLiteral("This plugin does not support propagateSizeHints()"),
                                      QStringLiteral("This plugin does not support raise()"),
                                      QStringLiteral("This plugin does not support lower()")};
    if (type == QtWarningMsg && hints.contains(message))
        return;
    previousHandler(type, context, message);
}

} // namespace

namespace platform {

void placeWindowsBelowMenuBar(QApplication &application)
{
    application.installEventFilter(new PlacementFilter(&application));
}

void silenceOffscreenNotes()
{
    // A second installation would return dropOffscreenNotes itself as the previous handler, and it
    // would then call itself without end.
    if (!previousHandler)
        previousHandler = qInstallMessageHandler(dropOffscreenNotes);
}

} // namespace platform
