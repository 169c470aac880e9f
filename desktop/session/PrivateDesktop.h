#pragma once
// A private desktop: a private session (its own bus and, optionally, its own
// home; platform/bus/PrivateSession.h) with a screen configuration of its
// own, the desktop's Finder and its login window, and on a display its
// accessibility bus. The calling process joins it until it ends. Ending it
// asks every application to quit, as a log-out does, then ends the
// accessibility bus, whatever is left and the bus.

#include "platform/bus/AccessibilityBus.h"
#include "platform/bus/PrivateSession.h"
#include "platform/foundation/MacTypes.h"

#include <QString>

#include <memory>
#include <optional>

namespace desktop {

inline const QString kLoginWindowBundleIdentifier = QStringLiteral("com.apple.loginwindow");

class PrivateDesktop
{
public:
    // An empty home keeps the caller's; empty screens leave the screen
    // configuration (ScreenConfiguration.h) to the caller's environment.
    // Nothing, with the reason in *error, when the session could not start.
    static std::unique_ptr<PrivateDesktop> start(const QString &home, const QString &screens, QString *error);
    ~PrivateDesktop();

    PrivateDesktop(const PrivateDesktop &) = delete;
    PrivateDesktop &operator=(const PrivateDesktop &) = delete;

    platform::PrivateSession &session() { return *m_session; }

    // Starts the accessibility bus (platform/bus/AccessibilityBus.h), so
    // that screen readers read the applications started afterwards; false,
    // with the reason in *error, when it could not be started.
    bool startAccessibilityBus(QString *error);

    // Idempotent; the destructor calls it.
    void end();

private:
    explicit PrivateDesktop(std::unique_ptr<platform::PrivateSession> session);

    std::unique_ptr<platform::PrivateSession> m_session;
    std::unique_ptr<platform::AccessibilityBus> m_accessibilityBus;
    bool m_ended = false;
};

// Launches the desktop's Finder ("com.apple.finder") and waits until it
// serves events; nothing, with the reason in *error, when it did not come up.
std::optional<ProcessSerialNumber> startFinder(QString *error);

// Launches the login window, which opens the login items; false, with the
// reason in *error, when it could not be started.
bool startLoginWindow(QString *error);

// Starts the desktop's metadata service (build/bin/mdindex), which indexes
// the metadata query's scope in the background and answers the query once
// its index is ready; until then, or without it, the query walks the disk.
// False, with the reason in *error, when it could not be started.
bool startMetadataService(QString *error);

} // namespace desktop
