#pragma once
// The helper library's additions to the application kit's types: file
// icons at the Finder's sizes, trimming an image to one size, icon
// references drawn into images, a cache of generic icons, icons made from
// custom-icon data, colours from 16-bit colour records and in the user
// defaults, box titles that can be hidden, copying values to and from the
// primitive storage of managed objects, and the disclaimer alert.
//
// Main thread only: these use Qt GUI, widgets and the user defaults. They
// live in the helpers_appkit library, so that programs without windows
// never link Qt GUI.

#include "helpers/TNUtils/ExtendedAttributes.h"
#include "platform/appkit/NSBox.h"
#include "platform/appkit/NSImage.h"
#include "platform/appkit/NSManagedObject.h"
#include "platform/files/IconServices.h"
#include "platform/preferences/UserDefaults.h"

#include <QColor>
#include <QString>
#include <QVariant>

#include <optional>

// The platform's 16-bit colour record.
struct RGBColor {
    quint16 red = 0;
    quint16 green = 0;
    quint16 blue = 0;
};

namespace TNAppUtils {

// Icons and images. A path that names no item gives nullptr.
NSImageRef tnIconForFile(const QString &path);
NSImageRef tnIconForFileWithDimension(const QString &path, qint32 dimension);
NSImageRef tnSmallIconForFile(const QString &path);     // 16
NSImageRef tnLargeIconForFile(const QString &path);     // 32
NSImageRef tnHugeIconForFile(const QString &path);      // 48
NSImageRef tnThumbnailIconForFile(const QString &path); // 128
// The icon for a file type or extension, trimmed to 16.
NSImageRef tnSmallIconForFileType(const QString &fileType);

// Keeps only the first representation of exactly dimension by dimension
// pixels, when there is one, and in any case sets the size to dimension by
// dimension.
void tnTrimWithDimension(NSImage &image, qint32 dimension);

// A new dimension-by-dimension image with the icon drawn into it; nullptr
// when drawing fails.
NSImageRef tnImageWithIconRef(const IconRef &iconRef, float dimension);

// A generic icon, cached for the life of the process under its creator,
// type, dimension and file type. The system's icon references by creator
// and type on Linux are the platform's generic ones (creator "macs" with
// type "fldr", "APPL", "hdsk" or "docu"); any other pair takes the icon of
// the file-type string (nullopt counting as the empty string).
NSImageRef tnGenericIconForFileCreatorCode(OSType creatorCode, OSType fileTypeCode,
    const std::optional<QString> &fileTypeString, qint32 dimension);
// The cache key, "creator-type-DDD-fileType" with codes as four
// characters ("????" for zero).
QString tnGenericIconCacheKey(OSType creatorCode, OSType fileTypeCode, const std::optional<QString> &fileTypeString,
    qint32 dimension);

// The icon that the attributes (those of an "Icon\r" file: its resource
// fork holding an icon family) give a folder as its custom icon; nullptr
// when they give none. The folder made for it is gone afterwards.
NSImageRef tnIconWithData(const TNUtils::AttributeDictionary &iconData);

// Colours.
QColor tnColorWithQuickDrawRGBColor(const RGBColor &color);
void tnSetColor(NSUserDefaults &defaults, const QColor &color, const QString &key);
// nullopt when nothing, or nothing that is a colour, is stored under the key.
std::optional<QColor> tnColorForKey(const NSUserDefaults &defaults, const QString &key);

// Hides or shows the box's title, the box growing or shrinking by 13 points
// at its top while every subview keeps its distance from the bottom edge.
void tnSetTitleHidden(NSBox &box, bool hidden);

// Managed objects' primitive values. A source is any object of key-value
// coding (platform/foundation/KeyValueCoding.h); a key that is not one of
// the managed object's attributes is skipped.
void tnSetPrimitiveValueFrom(NSManagedObject &object, const QVariant &source, const QString &key);
void tnSetPrimitiveValuesFrom(NSManagedObject &object, const QVariant &source, const QStringList &keys);
void tnSetPrimitiveValuesFrom(NSManagedObject &object, const QVariantMap &source);
// Sets the receiver's value for the key (through key-value coding, so its
// observers see it) to the managed object's primitive value.
void tnSetValueFromPrimitive(QVariant &receiver, const NSManagedObject &object, const QString &key);
void tnSetValuesFromPrimitive(QVariant &receiver, const NSManagedObject &object, const QStringList &keys);

// The user-defaults key of the bundle version last accepted.
inline const QString kDisclaimerShownForVersionKey = QStringLiteral("Disclaimer Shown for Version");

// The disclaimer, once per version of the application (the main bundle's
// "CFBundleVersion"): false when it was accepted for this version or a later
// one (by leading integer); else shows it and answers true. Accepting
// stores the version; declining asks the application to quit.
bool tnRunDisclaimer();
// The same for the given bundle version and defaults.
bool tnRunDisclaimerForVersion(const QString &bundleVersion, NSUserDefaults &defaults);

} // namespace TNAppUtils
