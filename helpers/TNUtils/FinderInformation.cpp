#include "helpers/TNUtils/FinderInformation.h"

#include "helpers/TNUtils/FileReferences.h"
#include "helpers/TNUtils/Handles.h"
#include "platform/files/CatalogInfo.h"

namespace TNUtils {

namespace {

// The File Manager fields Icon Services reads of an item.
constexpr FSCatalogInfoBitmap kIconServicesCatalogInfo = 0x81C5E;

// The upper half of Mac OS Roman; the lower half is ASCII.
constexpr char16_t kMacRomanHigh[128] = {
    u'Ä', u'Å', u'Ç', u'É', u'Ñ', u'Ö', u'Ü', u'á', u'à', u'â', u'ä', u'ã', u'å', u'ç', u'é', u'è',
    u'ê', u'ë', u'í', u'ì', u'î', u'ï', u'ñ', u'ó', u'ò', u'ô', u'ö', u'õ', u'ú', u'ù', u'û', u'ü',
    u'†', u'°', u'¢', u'£', u'§', u'•', u'¶', u'ß', u'®', u'©', u'™', u'´', u'¨', u'≠', u'Æ', u'Ø',
    u'∞', u'±', u'≤', u'≥', u'¥', u'µ', u'∂', u'∑', u'∏', u'π', u'∫', u'ª', u'º', u'Ω', u'æ', u'ø',
    u'¿', u'¡', u'¬', u'√', u'ƒ', u'≈', u'∆', u'«', u'»', u'…', u'\u00A0', u'À', u'Ã', u'Õ', u'Œ', u'œ',
    u'–', u'—', u'“', u'”', u'‘', u'’', u'÷', u'◊', u'ÿ', u'Ÿ', u'⁄', u'€', u'‹', u'›', u'ﬁ', u'ﬂ',
    u'‡', u'·', u'‚', u'„', u'‰', u'Â', u'Ê', u'Á', u'Ë', u'È', u'Í', u'Î', u'Ï', u'Ì', u'Ó', u'Ô',
    u'\uF8FF', u'Ò', u'Ú', u'Û', u'Ù', u'ı', u'ˆ', u'˜', u'¯', u'˘', u'˙', u'˚', u'¸', u'˝', u'˛', u'ˇ',
};

QString codeText(OSType code)
{
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const quint8 byte = quint8(code >> shift);
        text.append(byte < 0x80 ? QChar(byte) : QChar(kMacRomanHigh[byte - 0x80]));
    }
    return text;
}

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
        FSCatalogInfo iconInfo;
        HFSUniStr255 name;
        if (FSGetCatalogInfo(ref, kIconServicesCatalogInfo, &iconInfo, &name, nullptr) != noErr
            || GetIconRefFromFileInfo(ref, name.length, name.unicode, kIconServicesCatalogInfo, &iconInfo,
                   kIconServicesNormalUsageFlag, icon, &label) != noErr)
            return false;
    }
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
        if (const std::optional<QByteArray> bytes = tnDataWithHandle(data))
            dictionary.insert(codeText(type), *bytes);
        return noErr;
    });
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
