#pragma once
// A private session, as a login starts one: a dbus-daemon of its own (its
// own configuration, socket and runtime folder) and, optionally, a home
// folder of its own. The calling process joins it: its
// DBUS_SESSION_BUS_ADDRESS, XDG_RUNTIME_DIR (and, with a home, HOME and the
// XDG folders) point into the session until it ends, so that everything it
// starts runs inside. Ending it kills whatever still runs in it, then the bus,
// and gives the caller its environment back.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <optional>
#include <sys/types.h>

namespace platform {

// Set to the session's bus address inside a private session, so that a
// program can tell a private session from any other bus.
inline const QByteArray kPrivateSessionVariable = QByteArrayLiteral("PLATFORM_PRIVATE_SESSION");

// Where the session's applications write their errors: the session's own
// standard error, handed down as a descriptor that every process started
// inside inherits ("FD DEVICE INODE"). A path would not do: the standard
// error of a session started for another user (a pipe, a terminal) cannot
// be opened again by path.
inline const QByteArray kSessionErrorDescriptorVariable = QByteArrayLiteral("PLATFORM_SESSION_ERROR_FD");

// The caller's copy of that descriptor, when it has one and it is still the
// session's (a descriptor of the same number opened for something else is
// not); for the standard error of a program started for the session.
std::optional<int> sessionErrorDescriptor();

// Inside a private session whose owner ends it on SIGTERM (as `desktop run`
// does), names that owner, the session's leader: its pid and the time it
// started ("PID START", START in clock ticks after boot, as /proc gives it),
// so that a pid used again by another process is never signalled.
inline const QByteArray kSessionLeaderVariable = QByteArrayLiteral("PLATFORM_SESSION_LEADER");

// The bounds the session's bus keeps for everyone on it. A message is at
// most large enough for the largest event and the message's own header, and
// small enough that a connection holds three of them before the D-Bus library
// stops reading it (at 63 MiB): a larger one would leave a receiver unable
// to read the answers to its own calls. Connections are bounded for the one
// user of the session, with room for its own processes many times over, and
// one that has not shown who it is within a few seconds is dropped.
constexpr qint64 kBusMessageSizeLimit = 17 * 1024 * 1024;
constexpr int kBusConnectionsPerUser = 256;
constexpr int kBusIncompleteConnections = 32;
constexpr int kBusAuthenticationTimeoutMs = 5000;

// Asks the leader of the private session the caller runs in to end the
// session, as a log-out does. False, with the reason in *error, when the
// caller is in no private session, the session has no leader or the leader
// is gone.
bool endPrivateSession(QString *error);

class PrivateSession
{
public:
    // An empty home keeps the caller's. Nothing, with the reason in *error,
    // when the bus could not be started or the home cannot be used.
    static std::unique_ptr<PrivateSession> start(const QString &home, QString *error);
    ~PrivateSession();

    PrivateSession(const PrivateSession &) = delete;
    PrivateSession &operator=(const PrivateSession &) = delete;

    QString busAddress() const { return m_busAddress; }

    // Every process but the caller that was started inside the session (its
    // environment names this session's bus).
    QList<pid_t> processes() const;

    // Sets a variable of the caller's environment for the session's life.
    void setEnvironment(const QByteArray &name, const QString &value);

    // The caller promises to end the session when it gets SIGTERM; what
    // starts afterwards in the session learns it (kSessionLeaderVariable).
    void setLeader();

    // Gives the session's processes up to grace to end by themselves, then
    // kills them and the bus. Idempotent; the destructor calls it.
    void end(std::chrono::milliseconds grace = std::chrono::milliseconds(0));

private:
    PrivateSession() = default;
    bool startBus(QString *error);
    bool enter(const QString &home, QString *error);
    void handDownErrors();
    void restoreEnvironment();

    QTemporaryDir m_runtime;
    QProcess m_bus;
    QString m_busAddress;
    QHash<QByteArray, std::optional<QByteArray>> m_savedEnvironment;
    int m_errorDescriptor = -1;
    bool m_ended = false;
};

} // namespace platform
