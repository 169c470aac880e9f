/*
 * Finds the icon of an item and its Finder label, and turns icon families into suites of separate
 * handles and back into plain data. GetIconRefFromFileInfo resolves the item, reads its Finder
 * flags and settles on either custom family bytes or a generic type, which it hands out as shared
 * read-only data. A caller then goes from that reference to a family handle, from the handle to a
 * suite, and from the suite to a visit of its icons. The decoder at the end is the common check
 * for outside bytes: both the resource fork path and the suite path go through it.
 */
#include "platform/files/IconServices.h"

#include "platform/files/CanonicalPath.h"
#include "platform/files/CatalogInfo.h"
#include "platform/files/ExtendedAttributes.h"
#include "platform/files/FileManagerErrors.h"
#include "platform/files/ReferenceTable.h"
#include "platform/files/ResourceFork.h"

#include <QtEndian>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr qsizetype kElementHeaderSize = 8;
constexpr OSType kTableOfContents = fourCharCode("TOC ");
constexpr OSType kIconVersion = fourCharCode("icnV");
constexpr FSCatalogInfoBitmap kIconServicesInfo = 0x81C5E;

// The custom icon family kept for the item, if it has one.
QByteArray customIconFamily(const platform::ReferencedItem &item)
{
    QByteArray holder = item.path;
    if (item.status.type == NSFileType::Directory)
        holder = platform::childOfPath(item.path, "Icon\r");
    else if (item.status.type != NSFileType::Regular)
        return {};
    QByteArray fork;
    if (platform::readExtendedAttribute(holder, platform::FinalLink::DoNotFollow, platform::kResourceForkAttributeName, fork) != 0)
        return {};
    const std::optional<QByteArray> family = platform::resourceInFork(fork, kIconFamilyType, kCustomIconResource);
    // Decoded only as a test. A malformed family counts as no custom icon, so the caller falls
    // back to a generic one.
    if (!family || !platform::decodeIconFamily(*family))
        return {};
    return *family;
}

OSType genericIconOf(const platform::ReferencedItem &item)
{
    if (item.status.type != NSFileType::Directory)
        return kGenericDocumentIcon;
    struct statx info {};
    // The mask is tested as well because a kernel that cannot report the mount root bit leaves it
    // clear there. This test comes before the name test, so a volume mounted on a folder called
    // "X.app" gets the disk icon.
    if (::statx(AT_FDCWD, item.path.constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE, &info) == 0
        && (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (info.stx_attributes & STATX_ATTR_MOUNT_ROOT))
        return kGenericHardDiskIcon;
    if (item.path.toLower().endsWith(".app"))
        return kGenericApplicationIcon;
    return kGenericFolderIcon;
}

} // namespace

OSErr GetIconRefFromFileInfo(const FSRef &ref, qsizetype, const UniChar *, FSCatalogInfoBitmap knownInfo,
    const FSCatalogInfo *catalogInfo, IconServicesUsageFlags, IconRef &iconRef, qint16 *outLabel)
{
    iconRef.reset();
    platform::ReferencedItem item;
    if (const OSErr error = platform::resolveReference(ref, item); error != noErr)
        return error;
    FSCatalogInfo info;
    // The caller's information serves only if its mask says the Finder information is filled in;
    // otherwise it is read afresh.
    if (catalogInfo && (knownInfo & kFSCatInfoFinderInfo)) {
        info = *catalogInfo;
    } else if (const OSErr error = platform::readCatalogInfo(item.path, kIconServicesInfo, info); error != noErr) {
        return error;
    }
    const quint16 flags = platform::finderFlagsOf(info);
    auto data = std::make_shared<IconRefData>();
    data->path = item.path;
    if (flags & kHasCustomIcon)
        data->family = customIconFamily(item);
    // Also reached when the flags promise a custom icon but none could be read.
    if (data->family.isEmpty())
        data->genericIcon = genericIconOf(item);
    iconRef = std::move(data);
    // The colour bits start at bit 1, so flags holding 0x000C give label 6.
    if (outLabel)
        *outLabel = qint16((flags & kColor) >> 1);
    return noErr;
}

OSErr ReleaseIconRef(IconRef &iconRef)
{
    if (!iconRef)
        return invalidIconRefErr;
    iconRef.reset();
    return noErr;
}

OSErr IconRefToIconFamily(const IconRef &iconRef, IconSelectorValue, IconFamilyHandle &iconFamily)
{
    if (!iconRef)
        return invalidIconRefErr;
    if (iconRef->family.isEmpty())
        return noSuchIconErr;
    // Filled before it is handed over, so a failure leaves the caller's handle as it was.
    IconFamilyHandle made = NewHandle(iconRef->family.size());
    if (!made)
        return memFullErr;
    std::memcpy(made.data(), iconRef->family.constData(), size_t(iconRef->family.size()));
    iconFamily = std::move(made);
    return noErr;
}

OSErr IconFamilyToIconSuite(const IconFamilyHandle &iconFamily, IconSelectorValue, IconSuiteRef &iconSuite)
{
    iconSuite.reset();
    const qsizetype size = GetHandleSize(iconFamily);
    if (size <= 0)
        return paramErr;
    const auto icons = platform::decodeIconFamily(QByteArray(iconFamily.data(), size));
    if (!icons)
        return paramErr;
    auto suite = std::make_unique<IconSuite>();
    for (const auto &[type, bytes] : *icons) {
        if (type == kTableOfContents || type == kIconVersion)
            continue;
        Handle handle = NewHandle(bytes.size());
        // An element may be a bare header with no data; a null handle for zero bytes is not a
        // memory failure.
        if (!handle && !bytes.isEmpty())
            return memFullErr;
        if (!bytes.isEmpty())
            std::memcpy(handle.data(), bytes.constData(), size_t(bytes.size()));
        suite->icons.emplace_back(type, std::move(handle));
    }
    // Handed over only when complete; an early return frees the partial suite and leaves the
    // caller's reference null.
    iconSuite = std::move(suite);
    return noErr;
}

OSErr ForEachIconDo(const IconSuiteRef &iconSuite, IconSelectorValue, const IconAction &action)
{
    if (!iconSuite)
        return paramErr;
    for (auto &[type, handle] : iconSuite->icons) {
        if (const OSErr error = action(type, handle); error != noErr)
            return error;
    }
    return noErr;
}

OSErr DisposeIconSuite(IconSuiteRef &iconSuite, bool)
{
    if (!iconSuite)
        return paramErr;
    iconSuite.reset();
    return noErr;
}

namespace platform {

std::optional<std::vector<std::pair<OSType, QByteArray>>> decodeIconFamily(const QByteArray &family)
{
    // The size test comes first so that both header fields can be read within the buffer.
    if (family.size() < kElementHeaderSize || qFromBigEndian<quint32>(family.constData()) != kIconFamilyType)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(family.constData() + 4);
    if (length != quint32(family.size()))
        return std::nullopt;
    std::vector<std::pair<OSType, QByteArray>> icons;
    qsizetype at = kElementHeaderSize;
    while (at < family.size()) {
        if (family.size() - at < kElementHeaderSize)
            return std::nullopt;
        const OSType type = qFromBigEndian<quint32>(family.constData() + at);
        const quint32 elementLength = qFromBigEndian<quint32>(family.constData() + at + 4);
        // An element's length counts its own header. The lower bound makes each round advance, the
        // upper one keeps it inside the family: length 24 means 16 bytes of data and a step of 24.
        if (elementLength < kElementHeaderSize || elementLength > quint64(family.size() - at))
            return std::nullopt;
        icons.emplace_back(type, family.mid(at + kElementHeaderSize, elementLength - kElementHeaderSize));
        at += elementLength;
    }
    return icons;
}

QByteArray encodeIconFamily(const std::vector<std::pair<OSType, QByteArray>> &icons)
{
    // Space for the family header, filled in last because the total is known only then. One icon
    // of 10 bytes gives an element length of 18 and a family length of 26.
    QByteArray family(kElementHeaderSize, '\0');
    for (const auto &[type, bytes] : icons) {
        char header[kElementHeaderSize];
        qToBigEndian(type, header);
        qToBigEndian(quint32(bytes.size() + kElementHeaderSize), header + 4);
        family.append(header, kElementHeaderSize);
        family.append(bytes);
    }
    qToBigEndian(kIconFamilyType, family.data());
    qToBigEndian(quint32(family.size()), family.data() + 4);
    return family;
}

} // namespace platform
