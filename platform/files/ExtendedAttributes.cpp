/*
 * Lists, reads, writes and removes extended attributes by Mac name, and keeps the Finder
 * information and resource fork in an AppleDouble companion when the attribute itself cannot hold
 * them. The operations that take a Mac name check it first; placeOf then turns the path into a
 * canonical one with its companion path, and the rest works on those without following links
 * again. On reading, the attribute wins over the companion; writes and removals look at both homes
 * so that no old copy shows through. The private operations bypass this and go straight to the raw
 * helpers.
 */
#include "platform/files/ExtendedAttributes.h"

#include "platform/files/AppleDouble.h"
#include "platform/files/CanonicalPath.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/limits.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace platform {

namespace {

constexpr char kUserPrefix[] = "user.";
constexpr char kPrivatePrefix[] = "org.frestle.platform.";
// A value that grows between asking its size and reading it is asked again,
// this many times at most.
constexpr int kReadAttempts = 4;

// The prefix takes 5 bytes (sizeof gives 6 with its NUL) and XATTR_NAME_MAX is 255, so a Mac name
// of 250 bytes passes and one of 251 is refused.
bool isValidName(const QByteArray &name)
{
    // The kernel's longest name counts "user." and the name, not the NUL
    // that ends the prefix here.
    return !name.isEmpty() && !name.contains('\0')
        && qsizetype(sizeof kUserPrefix - 1) + name.size() <= XATTR_NAME_MAX;
}

// The gate for the companion: companionHolds and removal treat whatever is not the Finder
// information as the resource fork, so their callers must have passed this test or use one of the
// two constants.
bool isCompanionKept(const QByteArray &name)
{
    return name == kFinderInfoAttributeName || name == kResourceForkAttributeName;
}

ssize_t rawGet(const QByteArray &path, FinalLink finalLink, const QByteArray &name, void *value, size_t size)
{
    return finalLink == FinalLink::Follow ? ::getxattr(path.constData(), name.constData(), value, size)
                                          : ::lgetxattr(path.constData(), name.constData(), value, size);
}

ssize_t rawList(const QByteArray &path, FinalLink finalLink, char *list, size_t size)
{
    return finalLink == FinalLink::Follow ? ::listxattr(path.constData(), list, size)
                                          : ::llistxattr(path.constData(), list, size);
}

int rawSet(const QByteArray &path, FinalLink finalLink, const QByteArray &name, const QByteArray &value)
{
    const int result = finalLink == FinalLink::Follow
        ? ::setxattr(path.constData(), name.constData(), value.constData(), size_t(value.size()), 0)
        : ::lsetxattr(path.constData(), name.constData(), value.constData(), size_t(value.size()), 0);
    return result == 0 ? 0 : errno;
}

int rawRemove(const QByteArray &path, FinalLink finalLink, const QByteArray &name)
{
    const int result = finalLink == FinalLink::Follow ? ::removexattr(path.constData(), name.constData())
                                                      : ::lremovexattr(path.constData(), name.constData());
    return result == 0 ? 0 : errno;
}

// Asks the size, then reads into a buffer of that size. If the value grew from 10 to 20 bytes in
// between, the kernel answers ERANGE and the loop asks again; after kReadAttempts rounds ERANGE
// goes to the caller. value is assigned only on success.
int rawRead(const QByteArray &path, FinalLink finalLink, const QByteArray &linuxName, QByteArray &value)
{
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        const ssize_t size = rawGet(path, finalLink, linuxName, nullptr, 0);
        if (size < 0)
            return errno;
        QByteArray buffer(size, Qt::Uninitialized);
        const ssize_t read = rawGet(path, finalLink, linuxName, buffer.data(), size_t(buffer.size()));
        if (read >= 0) {
            // A value that shrank meanwhile was still read whole.
            buffer.truncate(read);
            value = buffer;
            return 0;
        }
        if (errno != ERANGE)
            return errno;
    }
    return ERANGE;
}

int rawNames(const QByteArray &path, FinalLink finalLink, QList<QByteArray> &names)
{
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        const ssize_t size = rawList(path, finalLink, nullptr, 0);
        if (size < 0)
            return errno;
        QByteArray buffer(size, Qt::Uninitialized);
        const ssize_t read = rawList(path, finalLink, buffer.data(), size_t(buffer.size()));
        if (read >= 0) {
            buffer.truncate(read);
            names.clear();
            // The kernel ends each name with a NUL, so a list of two names splits into three
            // pieces, the last one empty and dropped.
            for (const QByteArray &name : buffer.split('\0')) {
                if (!name.isEmpty())
                    names.append(name);
            }
            return 0;
        }
        if (errno != ERANGE)
            return errno;
    }
    return ERANGE;
}

// Where the item and its companion are.
struct ItemPlace {
    QByteArray canonical;
    QByteArray companion;
    bool isLink = false;
    quint32 mode = 0;
};

// Resolves the path once for the whole operation. canonicalPath has already dealt with a final
// link as finalLink asks, so callers pass DoNotFollow from here on, and isLink means that the link
// itself is the item.
int placeOf(const QByteArray &path, FinalLink finalLink, ItemPlace &place)
{
    if (path.isEmpty() || path.contains('\0'))
        return EINVAL;
    const std::optional<QByteArray> canonical = canonicalPath(path, finalLink);
    if (!canonical)
        return ENOENT;
    struct statx info {};
    if (::statx(AT_FDCWD, canonical->constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_MODE, &info) != 0)
        return errno;
    const bool isMountRoot = (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (info.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    place.canonical = *canonical;
    place.companion = companionPathOf(*canonical, isMountRoot);
    place.isLink = S_ISLNK(info.stx_mode);
    place.mode = info.stx_mode;
    return 0;
}

// Whether a failure to keep the attribute itself sends it to the companion.
bool goesToCompanion(const QByteArray &name, int error, const ItemPlace &place)
{
    if (!isCompanionKept(name))
        return false;
    if (error == ENOTSUP)
        return true;
    if (place.isLink && error == EPERM)
        return true; // Linux keeps no user attributes on links
    // Size and space failures divert just the resource fork. Finder information that meets ENOSPC
    // is reported as failed, since it moves to the companion only for want of user attributes, on
    // the file system or on a link.
    return name == kResourceForkAttributeName && (error == E2BIG || error == ENOSPC || error == ERANGE);
}

// The companion's contents; an absent one is empty. A "._name" that is not
// AppleDouble is someone's own file, never to be rewritten (EEXIST).
int companionContents(const ItemPlace &place, AppleDouble &contents)
{
    const int error = readCompanion(place.companion, contents);
    if (error == ENOENT) {
        contents = {};
        return 0;
    }
    // This mapping matters before a rewrite. The operations that merely look into the companion
    // call readCompanion directly and take any failure as a companion that holds nothing.
    if (error == EINVAL || error == EFBIG || error == ELOOP)
        return EEXIST;
    return error;
}

int changeCompanion(const ItemPlace &place, const AppleDoubleChange &change)
{
    AppleDouble contents;
    if (const int error = companionContents(place, contents); error != 0)
        return error;
    return writeCompanion(place.companion, changedAppleDouble(std::move(contents), change), place.mode);
}

AppleDoubleChange removal(const QByteArray &name)
{
    AppleDoubleChange change;
    if (name == kFinderInfoAttributeName)
        change.finderInfo = QByteArray();
    else
        change.resourceFork = QByteArray();
    return change;
}

bool companionHolds(const AppleDouble &contents, const QByteArray &name)
{
    return name == kFinderInfoAttributeName ? contents.hasFinderInfo() : contents.hasResourceFork();
}

} // namespace

bool isPrivateAttributeName(const QByteArray &macName)
{
    return macName.startsWith(kPrivatePrefix);
}

QByteArray linuxAttributeName(const QByteArray &macName)
{
    return kUserPrefix + macName;
}

int listExtendedAttributes(const QByteArray &path, FinalLink finalLink, QList<QByteArray> &names)
{
    ItemPlace place;
    if (const int error = placeOf(path, finalLink, place); error != 0)
        return error;
    QList<QByteArray> raw;
    const int error = rawNames(place.canonical, FinalLink::DoNotFollow, raw);
    if (error != 0 && error != ENOTSUP)
        return error;
    QList<QByteArray> found;
    for (const QByteArray &name : raw) {
        if (!name.startsWith(kUserPrefix))
            continue;
        const QByteArray macName = name.mid(qsizetype(sizeof kUserPrefix) - 1);
        if (!isPrivateAttributeName(macName))
            found.append(macName);
    }
    AppleDouble contents;
    // A companion that is absent or cannot be read adds no names and does not fail the listing.
    // The contains test keeps a name found in both homes from appearing twice.
    if (readCompanion(place.companion, contents) == 0) {
        for (const char *name : {kFinderInfoAttributeName, kResourceForkAttributeName}) {
            if (companionHolds(contents, name) && !found.contains(name))
                found.append(name);
        }
    }
    names = found;
    return 0;
}

int readExtendedAttribute(const QByteArray &path, FinalLink finalLink, const QByteArray &name, QByteArray &value)
{
    if (!isValidName(name))
        return EINVAL;
    if (isPrivateAttributeName(name))
        return ENODATA;
    ItemPlace place;
    if (const int error = placeOf(path, finalLink, place); error != 0)
        return error;
    const int error = rawRead(place.canonical, FinalLink::DoNotFollow, linuxAttributeName(name), value);
    // The companion is asked just when the attribute is missing or the file system keeps none;
    // other errors, such as EACCES, go back as they are. A link needs no case of its own, since
    // Linux answers ENODATA when a user attribute is read from one.
    if (error == 0 || !isCompanionKept(name) || (error != ENODATA && error != ENOTSUP))
        return error;
    AppleDouble contents;
    if (readCompanion(place.companion, contents) != 0 || !companionHolds(contents, name))
        return ENODATA;
    value = name == kFinderInfoAttributeName ? contents.finderInfo() : contents.resourceFork();
    return 0;
}

int writeExtendedAttribute(const QByteArray &path, FinalLink finalLink, const QByteArray &name, const QByteArray &value)
{
    if (!isValidName(name))
        return EINVAL;
    if (isPrivateAttributeName(name))
        return EPERM;
    ItemPlace place;
    if (const int error = placeOf(path, finalLink, place); error != 0)
        return error;
    const QByteArray linuxName = linuxAttributeName(name);
    // XATTR_SIZE_MAX is 65536, so a value of 65537 bytes gets E2BIG without a system call: a
    // resource fork then goes on to the companion, while other attributes fail.
    const int error = value.size() > XATTR_SIZE_MAX ? E2BIG : rawSet(place.canonical, FinalLink::DoNotFollow, linuxName, value);
    if (error == 0) {
        // The attribute holds it now: a copy left in the companion would be stale.
        if (isCompanionKept(name)) {
            AppleDouble contents;
            if (readCompanion(place.companion, contents) == 0 && companionHolds(contents, name))
                return changeCompanion(place, removal(name));
        }
        return 0;
    }
    if (!goesToCompanion(name, error, place))
        return error;
    AppleDoubleChange change;
    if (name == kFinderInfoAttributeName)
        change.finderInfo = value;
    else
        change.resourceFork = value;
    // The companion is written before the old attribute goes, so a failure here leaves an earlier
    // value in the attribute untouched.
    if (const int companionError = changeCompanion(place, change); companionError != 0)
        return companionError;
    // An older value in the attribute would hide the new one.
    const int removed = rawRemove(place.canonical, FinalLink::DoNotFollow, linuxName);
    // The tolerated answers mean that no older attribute remains to hide the new value. Any other
    // error is reported even though the companion has been written.
    return removed == 0 || removed == ENODATA || removed == ENOTSUP || (place.isLink && removed == EPERM) ? 0 : removed;
}

int removeExtendedAttribute(const QByteArray &path, FinalLink finalLink, const QByteArray &name)
{
    if (!isValidName(name))
        return EINVAL;
    if (isPrivateAttributeName(name))
        return ENODATA;
    ItemPlace place;
    if (const int error = placeOf(path, finalLink, place); error != 0)
        return error;
    // Both homes are tried, and removal from either counts as success. The errors tolerated below
    // mean that the attribute home held nothing, so the companion still has to be looked at; if
    // that has nothing either, the answer is ENODATA, even where the file system said ENOTSUP.
    const int error = rawRemove(place.canonical, FinalLink::DoNotFollow, linuxAttributeName(name));
    bool removed = error == 0;
    if (error != 0 && error != ENODATA && error != ENOTSUP && !(place.isLink && error == EPERM))
        return error;
    if (isCompanionKept(name)) {
        AppleDouble contents;
        if (readCompanion(place.companion, contents) == 0 && companionHolds(contents, name)) {
            if (const int companionError = changeCompanion(place, removal(name)); companionError != 0)
                return companionError;
            removed = true;
        }
    }
    return removed ? 0 : ENODATA;
}

// Puts the private prefix and then "user." before the short name. The path goes to the kernel as
// given, with finalLink choosing the call, and with no companion to fall back on ENOTSUP reaches
// the caller.
int readPrivateAttribute(const QByteArray &path, FinalLink finalLink, const QByteArray &name, QByteArray &value)
{
    return rawRead(path, finalLink, linuxAttributeName(kPrivatePrefix + name), value);
}

int writePrivateAttribute(const QByteArray &path, FinalLink finalLink, const QByteArray &name, const QByteArray &value)
{
    return rawSet(path, finalLink, linuxAttributeName(kPrivatePrefix + name), value);
}

int removePrivateAttribute(const QByteArray &path, FinalLink finalLink, const QByteArray &name)
{
    return rawRemove(path, finalLink, linuxAttributeName(kPrivatePrefix + name));
}

} // namespace platform
