/*
 * Turns an item's identity into the opaque bytes of a reference and back into a path. Making a
 * reference records the path under the identity in one table for the process; resolving reads the
 * identity from the bytes, looks up the recorded path and lets locateItem check or search from
 * there. The reference itself holds no path, so copies of it stay valid when the record changes.
 */
#include "platform/files/ReferenceTable.h"

#include "platform/files/FileManagerErrors.h"
#include "platform/files/ItemLocator.h"

#include <QHash>

#include <cstring>
#include <fcntl.h>
#include <mutex>

namespace platform {

namespace {
// Layout of the 80 bytes (host byte order; a reference never leaves the
// process): the magic, so that zeros or stray bytes never resolve; the
// identity; zeros to the end.
constexpr char kMagic[4] = {'F', 'R', 'e', 'f'};
// The fields take bytes 0-3, 4, 8-15, 16-23, 24-31 and 32-35. put and get must use the same
// widths, or a field would be read back wrongly.
constexpr qsizetype kMagicOffset = 0;
constexpr qsizetype kHasBirthTimeOffset = 4;
constexpr qsizetype kDeviceOffset = 8;
constexpr qsizetype kInodeOffset = 16;
constexpr qsizetype kBirthSecondsOffset = 24;
constexpr qsizetype kBirthNanosecondsOffset = 32;
static_assert(kBirthNanosecondsOffset + sizeof(quint32) <= sizeof(FSRef::hidden));

// Copies bytes instead of casting the pointer, as hidden need not be aligned for T.
template<typename T>
void put(FSRef &ref, qsizetype offset, T value)
{
    std::memcpy(ref.hidden + offset, &value, sizeof value);
}

template<typename T>
T get(const FSRef &ref, qsizetype offset)
{
    T value;
    std::memcpy(&value, ref.hidden + offset, sizeof value);
    return value;
}

struct Table {
    std::mutex mutex;
    QHash<FileIdentity, QByteArray> pathOfIdentity;
};

// A local static is initialised once even when several threads arrive together.
Table &table()
{
    static Table instance;
    return instance;
}

void recordPath(const FileIdentity &identity, const QByteArray &path)
{
    Table &t = table();
    const std::lock_guard lock(t.mutex);
    t.pathOfIdentity.insert(identity, path);
}

// Returns a copy, so that the caller can use the path after the lock is released.
std::optional<QByteArray> recordedPath(const FileIdentity &identity)
{
    Table &t = table();
    const std::lock_guard lock(t.mutex);
    const auto found = t.pathOfIdentity.constFind(identity);
    if (found == t.pathOfIdentity.constEnd())
        return std::nullopt;
    return *found;
}
} // namespace

FSRef referenceToItem(const ReferencedItem &item)
{
    recordPath(item.status.identity, item.path);
    const FileIdentity &identity = item.status.identity;
    FSRef ref;
    std::memcpy(ref.hidden + kMagicOffset, kMagic, sizeof kMagic);
    put<quint8>(ref, kHasBirthTimeOffset, identity.hasBirthTime);
    put(ref, kDeviceOffset, identity.device);
    put(ref, kInodeOffset, identity.inode);
    put(ref, kBirthSecondsOffset, identity.birthSeconds);
    put(ref, kBirthNanosecondsOffset, identity.birthNanoseconds);
    return ref;
}

OSErr resolveReference(const FSRef &ref, ReferencedItem &item)
{
    if (std::memcmp(ref.hidden + kMagicOffset, kMagic, sizeof kMagic) != 0)
        return paramErr;
    FileIdentity identity;
    identity.hasBirthTime = get<quint8>(ref, kHasBirthTimeOffset) != 0;
    identity.device = get<quint64>(ref, kDeviceOffset);
    identity.inode = get<quint64>(ref, kInodeOffset);
    identity.birthSeconds = get<qint64>(ref, kBirthSecondsOffset);
    identity.birthNanoseconds = get<quint32>(ref, kBirthNanosecondsOffset);
    // The lock is not held during the search that follows, so slow disk access does not block
    // other threads.
    const std::optional<QByteArray> path = recordedPath(identity);
    if (!path)
        return paramErr;
    const std::optional<LocatedItem> located = locateItem(*path, identity);
    if (!located)
        return fnfErr;
    // Written only when the item was found elsewhere, so the next lookup starts from the right
    // place.
    if (located->path != *path)
        recordPath(identity, located->path);
    item = {located->path, located->status};
    return noErr;
}

} // namespace platform
