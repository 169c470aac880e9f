/*
 * Vets the address a peer offers for a direct connection, and answers questions about a peer
 * connection once it exists. An offered address is split into key and value pairs, unescaped,
 * compared with the runtime folder and the file system, then escaped again into a fresh address.
 * The connection functions borrow libdbus's handle from the QDBusConnection and ask libdbus or the
 * kernel. No state is kept between calls.
 */
#include "platform/appleevents/DirectConnectionChecks.h"

#include "platform/foundation/PrivateFolders.h"

#include <QFile>

#include <dbus/dbus.h>

#include <algorithm>
#include <cctype>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The bytes an address value may hold as they are; all others are escaped.
bool isPlainAddressByte(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_'
        || c == '/' || c == '.' || c == '\\' || c == '*';
}

// Undoes the percent escapes: "a%20b" gives "a b". Fails on a raw byte that had to be escaped, on
// an escape cut short such as "%4", and on "%00", since a zero byte would end the path early when
// it reaches lstat as a C string.
std::optional<QByteArray> unescapedAddressValue(const QByteArray &value)
{
    QByteArray bytes;
    for (qsizetype at = 0; at < value.size(); ++at) {
        if (isPlainAddressByte(value[at])) {
            bytes += value[at];
            continue;
        }
        if (value[at] != '%' || at + 2 >= value.size())
            return std::nullopt;
        bool ok = false;
        const int byte = value.mid(at + 1, 2).toInt(&ok, 16);
        if (!ok || byte == 0)
            return std::nullopt;
        bytes += char(byte);
        // Skips the two digits; the loop's own step passes the percent sign.
        at += 2;
    }
    return bytes;
}

// The inverse of unescapedAddressValue: a space becomes "%20", and a line feed "%0a" through the
// padding. The cast to uchar keeps bytes from 0x80 up from turning into negative numbers.
QByteArray escapedAddressValue(const QByteArray &bytes)
{
    QByteArray value;
    for (const char c : bytes) {
        if (isPlainAddressByte(c))
            value += c;
        else
            value += '%' + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
    }
    return value;
}

bool isGuid(const QByteArray &value)
{
    if (value.size() != 32)
        return false;
    return std::all_of(value.begin(), value.end(), [](char c) { return std::isxdigit(uchar(c)); });
}

// The pointer is borrowed without taking a reference, and may be null, so callers test it before
// use.
DBusConnection *libraryConnection(const QDBusConnection &peer)
{
    return static_cast<DBusConnection *>(peer.internalPointer());
}

platform::DirectAddressCheck refused(const QString &reason)
{
    return {std::nullopt, reason};
}

} // namespace

namespace platform {

DirectAddressCheck checkDirectAddress(const QString &offered)
{
    const QByteArray address = offered.toUtf8();
    // One address only: a list would let the library try the others.
    if (!address.startsWith("unix:") || address.contains(';'))
        return refused(QStringLiteral("it is not a local socket's address"));
    std::optional<QByteArray> path;
    QByteArray guid;
    // The 5 skips "unix:". An empty pair, as a trailing comma leaves, has no "=" and fails as
    // malformed.
    for (const QByteArray &pair : address.mid(5).split(',')) {
        const qsizetype equals = pair.indexOf('=');
        const QByteArray key = pair.left(equals);
        const std::optional<QByteArray> value = equals > 0 ? unescapedAddressValue(pair.mid(equals + 1)) : std::nullopt;
        if (!value)
            return refused(QStringLiteral("the address is malformed"));
        // A second path or guid falls through to the refusal, as does an unknown key, so no pair
        // is silently dropped.
        if (key == "path" && !path)
            path = *value;
        else if (key == "guid" && guid.isEmpty() && isGuid(*value))
            guid = *value;
        else
            return refused(QStringLiteral("the address asks for more than a socket's path"));
    }
    const std::optional<QString> runtime = privateRuntimeFolder();
    if (!runtime)
        return refused(QStringLiteral("the session has no private runtime folder"));
    const QByteArray folder = QFile::encodeName(*runtime);
    // The 1 stands for the separator after the folder. The name means something only if the path
    // starts with folder and separator, which the next condition tests.
    const QByteArray name = path ? path->mid(folder.size() + 1) : QByteArray();
    if (!path || !path->startsWith(folder + '/') || name.isEmpty() || name.contains('/') || name == "."
        || name == "..")
        return refused(QStringLiteral("the socket is not in the session's runtime folder"));
    // With lstat a symbolic link is judged as itself, so a link to a socket is refused.
    struct stat info {};
    if (::lstat(path->constData(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != ::geteuid())
        return refused(QStringLiteral("the path is no socket of this user's"));
    QString checked = QStringLiteral("unix:path=") + QString::fromLatin1(escapedAddressValue(*path));
    if (!guid.isEmpty())
        checked += QStringLiteral(",guid=") + QString::fromLatin1(guid);
    return {checked, {}};
}

std::optional<pid_t> peerProcessOf(const QDBusConnection &peer)
{
    DBusConnection *connection = libraryConnection(peer);
    int socket = -1;
    if (!connection || !dbus_connection_get_socket(connection, &socket) || socket < 0)
        return std::nullopt;
    ucred credentials {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials
        || credentials.uid != ::getuid())
        return std::nullopt;
    return credentials.pid;
}

bool isPeerConnectionOf(const QDBusConnection &peer, pid_t pid)
{
    // An empty optional equals no pid, so a failed lookup gives false.
    return peerProcessOf(peer) == pid;
}

bool isAuthenticated(const QDBusConnection &peer)
{
    DBusConnection *connection = libraryConnection(peer);
    return connection && dbus_connection_get_is_authenticated(connection);
}

qint64 unreadOutgoingBytes(const QDBusConnection &peer)
{
    DBusConnection *connection = libraryConnection(peer);
    return connection ? qint64(dbus_connection_get_outgoing_size(connection)) : 0;
}

void limitIncomingMessages(const QDBusConnection &peer, qint64 maximum)
{
    if (DBusConnection *connection = libraryConnection(peer))
        dbus_connection_set_max_message_size(connection, long(maximum));
}

} // namespace platform
