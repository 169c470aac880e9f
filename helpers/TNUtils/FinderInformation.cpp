/*
 * Reads and changes what the Finder keeps about an item, through the File Manager's catalog
 * information and Icon Services. Each query by path starts in one helper, which makes a reference
 * to the item itself and reads just the fields asked for. The icon data query builds on the icon
 * reference query: it takes the reference, expands it through an icon family and an icon suite
 * into a dictionary, and then releases it.
 */
#include "helpers/TNUtils/FinderInformation.h"

#include "helpers/TNUtils/FileReferences.h"
#include "helpers/TNUtils/Handles.h"
#include "platform/files/CatalogInfo.h"
#include "platform/foundation/MacRomanEncoding.h"

namespace TNUtils {

namespace {

// The File Manager fields Icon Services reads of an item.
constexpr FSCatalogInfoBitmap kIconServicesCatalogInfo = 0x81C5E;

// A four-character code as its characters in Mac OS Roman.
QString codeText(OSType code)
{
    // The highest byte comes first whatever the machine's byte order: 0x49434E23 becomes 49 43 4E
    // 23, the text "ICN#".
    const char bytes[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
    return platform::decodeMacRoman(QByteArrayView(bytes, 4));
}

// Only the fields named in whichInfo are meaningful in info afterwards. The reference is handed
// out on success alone, for callers that go on to use the same item.
bool catalogInfoOfPath(const QString &path, FSCatalogInfoBitmap whichInfo, FSCatalogInfo &info, FSRef *itemRef = nullptr)
{
    FSRef ref;
    if (!QFPathGetFSRef(path, &ref, false) || FSGetCatalogInfo(ref, whichInfo, &info, nullptr, nullptr) != noErr)
        return false;
    if (itemRef)
        *itemRef = ref;
    return true;
}

} // namespace

bool tnFinderFlagsOfPath(const QString &path, quint16 *flags)
{
    FSCatalogInfo info;
    if (!flags || !catalogInfoOfPath(path, kFSCatInfoFinderInfo, info))
        return false;
    *flags = platform::finderFlagsOf(info);
    return true;
}

bool tnSetFinderFlagsOfPath(const QString &path, quint16 flags, quint16 mask)
{
    FSRef ref;
    FSCatalogInfo info;
    if (!catalogInfoOfPath(path, kFSCatInfoFinderInfo, info, &ref))
        return false;
    // With old flags 0x4100 and both flags and mask 0x0400, kept is 0x4000 and 0x4400 is written:
    // the masked bit is set, 0x0100 is dropped and 0x4000 survives.
    const quint16 kept = platform::finderFlagsOf(info) & ~(mask | kHasBeenInited);
    platform::setFinderFlags(info, quint16(kept | (flags & mask & ~kHasBeenInited)));
    return FSSetCatalogInfo(ref, kFSCatInfoFinderInfo, info) == noErr;
}

bool tnFinderFlagsOfPathIsFolderCustomIconRef(const QString &path, quint16 *flags, bool *isFolder,
    IconRef *customIconRef, qint16 *labelIndex)
{
    FSRef ref;
    FSCatalogInfo info;
    const FSCatalogInfoBitmap asked = kFSCatInfoFinderInfo | (isFolder ? kFSCatInfoNodeFlags : kFSCatInfoNone);
    if (!catalogInfoOfPath(path, asked, info, &ref))
        return false;
    const quint16 finderFlags = platform::finderFlagsOf(info);
    IconRef icon;
    qint16 label = 0;
    if ((customIconRef && (finderFlags & kHasCustomIcon)) || labelIndex) {
        // Icon Services needs more fields than were read above, and the item's name too, hence a
        // second read. The label comes out of the same call as the icon.
        FSCatalogInfo iconInfo;
        HFSUniStr255 name;
        if (FSGetCatalogInfo(ref, kIconServicesCatalogInfo, &iconInfo, &name, nullptr) != noErr
            || GetIconRefFromFileInfo(ref, name.length, name.unicode, kIconServicesCatalogInfo, &iconInfo,
                   kIconServicesNormalUsageFlag, icon, &label) != noErr)
            return false;
    }
    // Outputs are written only from here on, after the last step that can fail.
    if (flags)
        *flags = finderFlags;
    if (isFolder)
        *isFolder = (info.nodeFlags & kFSNodeIsDirectoryMask) != 0;
    if (customIconRef)
        *customIconRef = icon;
    if (labelIndex)
        *labelIndex = label;
    return true;
}

bool tnFinderFlagsOfPathIsFolderCustomIconData(const QString &path, quint16 *flags, bool *isFolder,
    std::optional<IconDataDictionary> *customIconData, qint16 *labelIndex)
{
    if (customIconData)
        *customIconData = std::nullopt;
    IconRef icon;
    if (!tnFinderFlagsOfPathIsFolderCustomIconRef(path, flags, isFolder, customIconData ? &icon : nullptr, labelIndex))
        return false;
    if (!icon)
        return true;
    // A failed conversion leaves nullopt but does not make the answer false; only releasing the
    // icon decides that.
    const std::optional<IconDataDictionary> data = tnDictionaryWithIconRef(icon);
    if (customIconData)
        *customIconData = data;
    return ReleaseIconRef(icon) == noErr;
}

std::optional<IconDataDictionary> tnDictionaryWithIconRef(const IconRef &iconRef)
{
    IconFamilyHandle family;
    if (IconRefToIconFamily(iconRef, kSelectorAllAvailableData, family) != noErr)
        return std::nullopt;
    IconSuiteRef suite;
    if (IconFamilyToIconSuite(family, kSelectorAllAvailableData, suite) != noErr)
        return std::nullopt;
    IconDataDictionary dictionary;
    const OSErr visited = ForEachIconDo(suite, kSelectorAllAvailableData, [&dictionary](OSType type, Handle &data) {
        // An icon whose data cannot be read is left out, and the visit goes on to the next one.
        if (const std::optional<QByteArray> bytes = tnDataWithHandle(data))
            dictionary.insert(codeText(type), *bytes);
        return noErr;
    });
    // Both are disposed of before the results are checked, so a failed visit releases them as
    // well.
    const OSErr disposed = DisposeIconSuite(suite, true);
    DisposeHandle(family);
    if (visited != noErr || disposed != noErr)
        return std::nullopt;
    return dictionary;
}

bool tnValenceOfPath(const QString &path, quint32 *valence)
{
    FSCatalogInfo info;
    if (!valence || !catalogInfoOfPath(path, kFSCatInfoValence, info))
        return false;
    *valence = info.valence;
    return true;
}

} // namespace TNUtils
