#pragma once
// A private desktop: a dbus-daemon of its own (its own configuration, socket
// and runtime folder) and, optionally, a home folder of its own. The calling
// process joins it: its DBUS_SESSION_BUS_ADDRESS (and, with a home, HOME and
// the XDG folders) point into the desktop until it ends, so that everything it
// starts runs inside. Ending it quits every application of the desktop, kills
// whatever of it is left, then the bus.

#include "platform/foundation/MacTypes.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <sys/types.h>

namespace desktop {

class PrivateDesktop
{
public:
    // An empty home keeps the caller's; empty screens leave the screen
    // configuration (ScreenConfiguration.h) to the caller's environment.
    // Nothing, with a log line, when the bus could not be started.
    static std::unique_ptr<PrivateDesktop> start(const QString &home = {}, const QString &screens = {});
    ~PrivateDesktop();

    PrivateDesktop(const PrivateDesktop &) = delete;
    PrivateDesktop &operator=(const PrivateDesktop &) = delete;

    QString busAddress() const { return m_busAddress; }

    // Every process but the caller that was started inside the desktop (its
    // environment names this desktop's bus).
    QList<pid_t> processes() const;

    // Launches the desktop's Finder ("com.apple.finder") and waits until it
    // serves events; nothing, with a log line, when it did not come up.
    std::optional<ProcessSerialNumber> startFinder();

    // Idempotent; the destructor calls it.
    void end();

private:
    PrivateDesktop() = default;
    bool startBus();
    void enter(const QString &home, const QString &screens);
    void setEnvironment(const QByteArray &name, const QString &value);
    void restoreEnvironment();

    QTemporaryDir m_runtime;
    QProcess m_bus;
    QString m_busAddress;
    QHash<QByteArray, std::optional<QByteArray>> m_savedEnvironment;
    bool m_ended = false;
};

} // namespace desktop
