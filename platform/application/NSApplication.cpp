#include "platform/application/NSApplication.h"

#include "platform/appleevents/AEEventHandlers.h"
#include "platform/appleevents/AEReceiver.h"
#include "platform/appleevents/AERegistry.h"
#include "platform/bus/ApplicationRegistry.h"
#include "platform/bus/DesktopBus.h"
#include "platform/foundation/SystemLog.h"
#include "platform/processes/ProcessInformation.h"

#include <QDBusConnectionInterface>
#include <QTimer>

namespace {

void comeToFront(const platform::ApplicationWindows *windows)
{
    platform::claimFront();
    if (windows)
        windows->raiseVisibleWindows();
}

void installStandardHandlers(NSApplicationDelegate *delegate, const platform::ApplicationWindows *windows)
{
    AEInstallEventHandler(kCoreEventClass, kAEQuitApplication, [](const AppleEvent &, AppleEvent &) {
        // Quit on the next turn of the run loop: this reply goes out first.
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        return noErr;
    });
    AEInstallEventHandler(kCoreEventClass, kAEReopenApplication, [delegate, windows](const AppleEvent &, AppleEvent &) {
        const bool visible = windows && windows->hasVisibleWindows();
        if (!delegate || delegate->applicationShouldHandleReopen(visible))
            comeToFront(windows);
        return noErr;
    });
    AEInstallEventHandler(kAEMiscStandards, kAEActivate, [windows](const AppleEvent &, AppleEvent &) {
        comeToFront(windows);
        return noErr;
    });
}

// How often an application looks whether its bus is still there, in case
// the bus's own word of its end never reached it.
constexpr int kBusCheckMilliseconds = 1'000;

// The desktop ended (its bus went away): so does the application. The bus
// library says so with a "Disconnected" signal, which now and then is never
// delivered when the bus daemon dies while messages are on their way; the
// connection still knows it is closed, so a look each second catches that.
void endWithTheDesktop(QDBusConnection bus, QCoreApplication *application)
{
    bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"), QStringLiteral("org.freedesktop.DBus.Local"),
                QStringLiteral("Disconnected"), application, SLOT(quit()));
    auto *check = new QTimer(application);
    QObject::connect(check, &QTimer::timeout, application, [bus] {
        if (!bus.isConnected())
            QCoreApplication::quit();
    });
    check->start(kBusCheckMilliseconds);
}

} // namespace

int NSApplicationMain(int argc, char **argv, NSApplicationDelegate *delegate)
{
    return platform::runApplication(argc, argv, delegate, nullptr);
}

namespace platform {

int runApplication(int argc, char **argv, NSApplicationDelegate *delegate, const ApplicationWindows *windows)
{
    qunsetenv(kParentPSNVariable.constData());
    const std::unique_ptr<QCoreApplication> application =
        windows ? windows->makeApplication(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);

    installStandardHandlers(delegate, windows);
    if (windows)
        windows->prepare();
    serveAppleEvents();
    // Launching finishes on the first turn of the run loop, ahead of every
    // event that arrives once the application is announced.
    QTimer::singleShot(0, application.get(), [delegate] {
        if (delegate)
            delegate->applicationDidFinishLaunching();
    });

    QDBusConnection bus = desktopBus();
    AEReceiver receiver;
    if (!bus.isConnected() || !receiver.exportOn(bus) || !announceApplication()) {
        NSLog("Could not join the desktop; is DBUS_SESSION_BUS_ADDRESS set?");
        return 1;
    }
    // A sender of many events may come directly; without it, by the bus.
    receiver.offerDirectConnections();
    endWithTheDesktop(bus, application.get());

    const int status = application->exec();
    if (delegate)
        delegate->applicationWillTerminate();
    // A round trip to the bus daemon: every message queued before it, the
    // quit event's reply among them, has then left this process.
    bus.interface()->isServiceRegistered(bus.baseService());
    return status;
}

} // namespace platform
