#include "platform/appkit/NSApplication.h"

#include "platform/appkit/WindowSnapshots.h"
#include "platform/appleevents/AEEventHandlers.h"
#include "platform/appleevents/AEReceiver.h"
#include "platform/foundation/SystemLog.h"
#include "platform/processes/ApplicationLaunch.h"
#include "platform/processes/ApplicationRegistry.h"
#include "platform/processes/DesktopBus.h"

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace {

constexpr AEEventClass kCoreEventClass = fourCharCode("aevt");
constexpr AEEventID kAEQuitApplication = fourCharCode("quit");
constexpr AEEventID kAEReopenApplication = fourCharCode("rapp");

bool hasVisibleWindows()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(), [](const QWidget *w) { return w->isVisible(); });
}

void comeToFront()
{
    platform::claimFront();
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) {
            window->raise();
            window->activateWindow();
        }
    }
}

void installStandardHandlers(NSApplicationDelegate *delegate)
{
    AEInstallEventHandler(kCoreEventClass, kAEQuitApplication, [](const AppleEvent &, AppleEvent &) {
        // Quit on the next turn of the run loop: this reply goes out first.
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        return noErr;
    });
    AEInstallEventHandler(kCoreEventClass, kAEReopenApplication, [delegate](const AppleEvent &, AppleEvent &) {
        if (!delegate || delegate->applicationShouldHandleReopen(hasVisibleWindows()))
            comeToFront();
        return noErr;
    });
    AEInstallEventHandler(platform::kActivateEventClass, platform::kActivateEventID, [](const AppleEvent &, AppleEvent &) {
        comeToFront();
        return noErr;
    });
}

std::unique_ptr<QCoreApplication> makeApplication(int &argc, char **argv, platform::ApplicationKind kind)
{
    if (kind != platform::ApplicationKind::Gui)
        return std::make_unique<QCoreApplication>(argc, argv);
    // Without a display the windows are drawn offscreen, where the desktop's
    // screenshots still find them.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QApplication>(argc, argv);
}

} // namespace

int NSApplicationMain(int argc, char **argv, NSApplicationDelegate *delegate, platform::ApplicationKind kind)
{
    qunsetenv(platform::kParentPSNVariable.constData());
    const std::unique_ptr<QCoreApplication> application = makeApplication(argc, argv, kind);

    installStandardHandlers(delegate);
    // Screenshots without a display are made of each application's own
    // rendering of its windows.
    if (kind == platform::ApplicationKind::Gui)
        platform::installWindowSnapshotHandler();
    platform::serveAppleEvents();
    // Launching finishes on the first turn of the run loop, ahead of every
    // event that arrives once the application is announced.
    QTimer::singleShot(0, application.get(), [delegate] {
        if (delegate)
            delegate->applicationDidFinishLaunching();
    });

    QDBusConnection bus = platform::desktopBus();
    platform::AEReceiver receiver;
    if (!bus.isConnected() || !receiver.exportOn(bus) || !platform::announceApplication()) {
        NSLog("Could not join the desktop; is DBUS_SESSION_BUS_ADDRESS set?");
        return 1;
    }
    // The desktop ended (its bus went away): so does the application.
    bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"), QStringLiteral("org.freedesktop.DBus.Local"),
                QStringLiteral("Disconnected"), application.get(), SLOT(quit()));

    const int status = application->exec();
    // A round trip to the bus daemon: every message queued before it, the
    // quit event's reply among them, has then left this process.
    bus.interface()->isServiceRegistered(bus.baseService());
    return status;
}
