#pragma once
// The accessibility bus of a private session, as a login session starts it
// for screen readers: at-spi2-core's bus launcher owns "org.a11y.Bus" on the
// session's bus, runs the accessibility bus in the session's runtime folder
// and has that bus start the registry when a screen reader first asks. While
// it runs, every application started in the session exposes its windows on
// it. What the launcher and the daemons it starts print goes to a log in the
// runtime folder, not to the session's standard error.

#include "platform/bus/PrivateSession.h"

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <memory>
#include <sys/types.h>

namespace platform {

// Names the bus launcher to run instead of at-spi2-core's own, for a
// system that keeps it elsewhere.
inline const QByteArray kAccessibilityBusLauncherVariable = QByteArrayLiteral("PLATFORM_ACCESSIBILITY_BUS_LAUNCHER");

// Qt 6.4 exposes an application only while the bus reports a screen reader,
// or always with this variable set; the bus's own "IsEnabled" it ignores.
inline const QByteArray kQtAccessibilityVariable = QByteArrayLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");

// The launcher's log, in the session's runtime folder.
inline const QString kAccessibilityBusLogName = QStringLiteral("accessibility-bus.log");

class AccessibilityBus
{
public:
    // Starts the launcher inside the caller's session, waits until it
    // serves, and turns accessibility on in the session's environment.
    // Nothing, with the reason in *error in words that say what to do, when
    // the launcher is missing or did not come up.
    static std::unique_ptr<AccessibilityBus> start(PrivateSession &session, QString *error);
    ~AccessibilityBus();

    AccessibilityBus(const AccessibilityBus &) = delete;
    AccessibilityBus &operator=(const AccessibilityBus &) = delete;

    // The accessibility bus's own address, as the launcher gives it out.
    QString address() const { return m_address; }
    QString logPath() const { return m_logPath; }

    // Ends the launcher, its bus and the registry. Idempotent; the
    // destructor calls it.
    void end();

private:
    AccessibilityBus() = default;
    bool launch(const QString &launcher, QString *error);

    QProcess m_launcher;
    pid_t m_group = 0; // the launcher's process group, while it may run
    QString m_address;
    QString m_logPath;
};

} // namespace platform
