/*
 * Answers searches and questions about the index's limits over D-Bus, leaving the work itself to
 * an IndexKeeper. serveOn puts the object on the bus and then claims the service name. Both Search
 * and Limits first compare the caller's user id with that of this process, and Search then checks
 * the size and form of the request before the keeper sees it.
 */
#include "desktop/mdindex/MetadataIndexService.h"

#include "MetadataIndexAdaptor.h"
#include "platform/metadata/MetadataIndexContract.h"

#include <QDBusConnectionInterface>
#include <QDBusMetaType>

#include <algorithm>
#include <climits>

#include <unistd.h>

namespace mdindex {

namespace {

// When the table holds 256 senders it is emptied before the next is added, so it never grows
// beyond that.
constexpr qsizetype kRememberedSenders = 256;

// A zero byte is refused because it would end the path early wherever it is used as a C string.
bool isAbsolutePath(const QByteArray &path)
{
    return path.startsWith('/') && path.size() <= platform::kMetadataIndexMaxPathBytes && !path.contains('\0');
}

} // namespace

MetadataIndexService::MetadataIndexService(IndexKeeper &keeper, QObject *parent)
    : QObject(parent), m_keeper(keeper)
{
    qDBusRegisterMetaType<QByteArrayList>(); // "aay", the bytes of paths and names
    // The adaptor becomes a child of this object, which deletes it; ExportAdaptors in serveOn is
    // what makes it visible on the bus.
    new MetadataIndexAdaptor(this);
    connect(&m_keeper, &IndexKeeper::limitsChanged, this, [this](IndexKeeper::Limits limits) {
        emit LimitsChanged(uint(limits.unreadableFolders), uint(limits.unwatchedFolders));
    });
}

bool MetadataIndexService::serveOn(QDBusConnection bus, QString *error)
{
    if (!bus.isConnected()) {
        *error = QStringLiteral("there is no desktop bus");
        return false;
    }
    // The object is registered before the name, so a client that sees the name appear finds the
    // object already there.
    if (!bus.registerObject(platform::kMetadataIndexPath, this, QDBusConnection::ExportAdaptors)) {
        *error = bus.lastError().message();
        return false;
    }
    // Without queueing, a second instance fails at once instead of waiting for the first to give
    // up the name.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
        platform::kMetadataIndexService, QDBusConnectionInterface::DontQueueService);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        *error = reply.isValid() ? QStringLiteral("another metadata service runs on this desktop")
                                 : reply.error().message();
        return false;
    }
    return true;
}

// Names and kinds may be empty lists, but at least one root is needed. The limits are inclusive,
// and the counts are tested first, so an overlong list is refused without walking through it.
bool MetadataIndexService::isValidRequest(const QByteArrayList &names, const QStringList &kinds,
                                          const QByteArrayList &roots)
{
    return names.size() <= platform::kMetadataIndexMaxNames && kinds.size() <= platform::kMetadataIndexMaxKinds
        && !roots.isEmpty() && roots.size() <= platform::kMetadataIndexMaxRoots
        && std::all_of(names.begin(), names.end(),
                       [](const QByteArray &name) { return name.size() <= platform::kMetadataIndexMaxNameBytes; })
        && std::all_of(kinds.begin(), kinds.end(), [](const QString &kind) { return kind.size() <= 32; })
        && std::all_of(roots.begin(), roots.end(), isAbsolutePath);
}

uint MetadataIndexService::Search(const QByteArrayList &names, const QStringList &kinds, const QByteArrayList &roots,
                                  uint after, QByteArrayList &paths, uint &next)
{
    if (refuseOtherUsers())
        return 0;
    if (!isValidRequest(names, kinds, roots)) {
        sendErrorReply(platform::kMetadataIndexInvalidError, QStringLiteral("the request is beyond the limits"));
        // Once an error reply is sent, Qt ignores the returned value, so this 0 is not a status.
        return 0;
    }
    SearchAnswer answer = m_keeper.search(names, kinds, roots, after);
    paths = std::move(answer.paths);
    next = answer.next;
    return uint(answer.status);
}

uint MetadataIndexService::Limits(uint &unwatchedFolders)
{
    if (refuseOtherUsers())
        return 0;
    const IndexKeeper::Limits limits = m_keeper.limits();
    // Capped rather than cut off: a count of 4294967296 would turn into 0 in a 32-bit uint, and is
    // reported as 4294967295 instead.
    unwatchedFolders = uint(std::min<size_t>(limits.unwatchedFolders, UINT_MAX));
    return uint(std::min<size_t>(limits.unreadableFolders, UINT_MAX));
}

// True means the error reply has been sent and the caller must return at once. A user id that
// cannot be found out is refused like a wrong one.
bool MetadataIndexService::refuseOtherUsers()
{
    const std::optional<uint> uid = callerUid();
    if (uid && *uid == ::getuid())
        return false;
    sendErrorReply(platform::kMetadataIndexRefusedError, QStringLiteral("the metadata service answers its own user only"));
    return true;
}

std::optional<uint> MetadataIndexService::callerUid()
{
    if (!calledFromDBus())
        return std::nullopt;
    const QString sender = message().service();
    // The sender is the connection's unique name, which the bus does not give out again, so a
    // remembered user id stays right and saves a blocking call to the bus.
    if (const auto known = m_uidOfSender.constFind(sender); known != m_uidOfSender.cend())
        return *known;
    const QDBusReply<uint> uid = connection().interface()->serviceUid(sender);
    // A failed lookup is not remembered, so the sender's next call asks the bus again.
    if (!uid.isValid())
        return std::nullopt;
    if (m_uidOfSender.size() >= kRememberedSenders)
        m_uidOfSender.clear(); // a cache: a caller is asked again
    m_uidOfSender.insert(sender, uid.value());
    return uid.value();
}

} // namespace mdindex
