#pragma once
// Icon Services for items: an item's icon reference and Finder label, icon
// families and suites.
//
// A custom icon is where the Mac keeps it: a file's in its own resource
// fork, a folder's in the resource fork of the file "Icon\r" inside it, as
// the "icns" resource -16455 (an icon family: "icns", its length, then per
// icon its type, length and bytes), used when the Finder flags say the item
// has one. Any other item has a generic icon, which names the kind of item
// and its path; Linux draws those from the icon theme, so they have no icon
// family here (IconRefToIconFamily answers noSuchIconErr).
//
// The label is the colour bits of the Finder flags (kColor), 0 to 7.

#include "platform/files/FSRef.h"
#include "platform/files/Handle.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <vector>

constexpr OSType kIconFamilyType = fourCharCode("icns");
constexpr qint16 kCustomIconResource = -16455;

constexpr OSType kGenericDocumentIcon = fourCharCode("docu");
constexpr OSType kGenericFolderIcon = fourCharCode("fldr");
constexpr OSType kGenericApplicationIcon = fourCharCode("APPL");
constexpr OSType kGenericHardDiskIcon = fourCharCode("hdsk");

constexpr OSErr noSuchIconErr = -2582;
constexpr OSErr invalidIconRefErr = -2580;

using IconSelectorValue = quint32;
constexpr IconSelectorValue kSelectorAllAvailableData = 0xFFFFFFFF;

using IconServicesUsageFlags = quint32;
constexpr IconServicesUsageFlags kIconServicesNormalUsageFlag = 0;

struct IconRefData {
    QByteArray family; // the custom icon's family; empty for a generic icon
    OSType genericIcon = 0; // what a generic icon stands for
    QByteArray path; // the item, for drawing its generic icon
};

// Shared by whoever holds it; a null IconRef is the Mac's NULL.
using IconRef = std::shared_ptr<const IconRefData>;

// The item's icon reference and (when outLabel is given) its label. The
// item's name and catalog information may be given (the File Manager's
// fields of the icon services' mask), or are read.
OSErr GetIconRefFromFileInfo(const FSRef &ref, qsizetype fileNameLength, const UniChar *fileName,
    FSCatalogInfoBitmap knownInfo, const FSCatalogInfo *catalogInfo, IconServicesUsageFlags usageFlags,
    IconRef &iconRef, qint16 *outLabel);

// Releases the caller's hold; invalidIconRefErr for a NULL reference.
OSErr ReleaseIconRef(IconRef &iconRef);

using IconFamilyHandle = Handle;

// The icon family of a custom icon, in a new handle the caller owns.
// noSuchIconErr for a generic icon, invalidIconRefErr for a NULL one.
OSErr IconRefToIconFamily(const IconRef &iconRef, IconSelectorValue whichIcons, IconFamilyHandle &iconFamily);

struct IconSuite {
    std::vector<std::pair<OSType, Handle>> icons; // in the family's order
};
using IconSuiteRef = std::unique_ptr<IconSuite>;

// Every icon of the family (its table of contents and version aside), each
// in a handle of its own. paramErr for bytes that are no icon family.
OSErr IconFamilyToIconSuite(const IconFamilyHandle &iconFamily, IconSelectorValue whichIcons, IconSuiteRef &iconSuite);

using IconAction = std::function<OSErr(OSType iconType, Handle &iconData)>;

// Calls the action for each icon of the suite, in order; the first error it
// answers stops the visit and is answered.
OSErr ForEachIconDo(const IconSuiteRef &iconSuite, IconSelectorValue selector, const IconAction &action);

// Frees the suite (and the icons' data, which it owns either way).
OSErr DisposeIconSuite(IconSuiteRef &iconSuite, bool disposeData);

namespace platform {

// The icons of an icon family as (type, bytes), in order; nullopt for
// bytes that are no icon family. Bounded like every decoder of outside
// bytes: the family's own length must match, elements must fit.
std::optional<std::vector<std::pair<OSType, QByteArray>>> decodeIconFamily(const QByteArray &family);

// An icon family of the icons.
QByteArray encodeIconFamily(const std::vector<std::pair<OSType, QByteArray>> &icons);

} // namespace platform
