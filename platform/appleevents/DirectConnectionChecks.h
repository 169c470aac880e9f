#pragma once
// The checks of direct connections, at both ends, on what the D-Bus library
// and the kernel know of them (QtDBus shows neither).
//
// A sender checks what a peer offered before it sends: the address comes
// from the peer, so it is outside input, and the bus library would act on
// any address it is given (an "unixexec:" address starts a program, a "tcp:"
// one reaches another machine). Only a socket of this user's in the session's
// private runtime folder is taken, and only when the process listening on it
// is the one the bus names. A receiver looks at who connected, whether the
// caller has shown who it is yet, and how much waits unread for it.

#include <QDBusConnection>
#include <QString>

#include <optional>
#include <sys/types.h>

namespace platform {

// The address to connect to for what a peer offered: one "unix:path="
// address (with or without its "guid="), naming a socket this user owns
// directly in privateRuntimeFolder(), rebuilt from its checked parts; or
// the reason it is refused.
struct DirectAddressCheck {
    std::optional<QString> address;
    QString refusal;
};
DirectAddressCheck checkDirectAddress(const QString &offered);

// The process at the other end of a peer connection, as the kernel recorded
// it when the connection was made (for a sender: the process that listens);
// nothing when it is another user's or the connection has no socket.
std::optional<pid_t> peerProcessOf(const QDBusConnection &peer);

// Whether the other end of a connected peer connection is process pid of
// this user.
bool isPeerConnectionOf(const QDBusConnection &peer, pid_t pid);

// Whether the connection's handshake has shown the caller to be of this user.
bool isAuthenticated(const QDBusConnection &peer);

// The bytes sent on the connection that its other end has not read yet.
qint64 unreadOutgoingBytes(const QDBusConnection &peer);

// Messages larger than maximum are not taken from the connection: it is
// dropped instead, before it holds them.
void limitIncomingMessages(const QDBusConnection &peer, qint64 maximum);

} // namespace platform
