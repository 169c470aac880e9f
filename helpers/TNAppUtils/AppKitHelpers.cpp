/*
 * Turns files, type codes and stored attributes into icons, and carries colours, managed-object
 * values and the disclaimer's state to and from their stored forms. Sized icons for files and file
 * types are fetched from the platform and then cut down by one shared trimming step; generic icons
 * also pass through a cache keyed by text. The list and map forms of the value copiers loop over
 * the single-key form. The disclaimer compares the leading digits of two version strings and
 * writes to the defaults only on acceptance.
 */
#include "helpers/TNAppUtils/AppKitHelpers.h"

#include "helpers/TNUtils/FileOperations.h"
#include "helpers/TNUtils/FinderInformation.h"
#include "helpers/TNUtils/RemovalAndTrash.h"
#include "helpers/TNUtils/SpecialFolders.h"
#include "platform/appkit/AcceptanceAlert.h"
#include "platform/appkit/NSColor.h"
#include "platform/files/CatalogInfo.h"
#include "platform/foundation/Bundle.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>

#include <cstdlib>

namespace TNAppUtils {

namespace {

constexpr OSType kSystemIconsCreator = fourCharCode("macs");
constexpr OSType kUnknownCode = fourCharCode("????");

// Takes the most significant byte first, so 0x6D616373 reads "macs". Zero reads as four question
// marks, the same text as the unknown code.
QString codeText(OSType code)
{
    if (code == 0)
        return QStringLiteral("????");
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((code >> shift) & 0xFF);
        // A byte that is no printable ASCII shows as "?" rather than as
        // whatever Latin-1 makes of it.
        text.append(c >= 0x20 && c < 0x7F ? QChar::fromLatin1(c) : u'?');
    }
    return text;
}

// Skips leading white space and stops at the first other character: " 10.4b" gives "10". Text that
// does not start with a number gives an empty string.
QString leadingDigits(const QString &text)
{
    QString digits;
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    while (i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9')
        digits.append(text.at(i++));
    return digits;
}

// Whether a's leading integer is greater than b's, at any length: leading
// zeros aside, the longer run of digits is the larger.
bool leadingIntegerGreater(const QString &a, const QString &b)
{
    // Without leading zeros, length alone decides between numbers of different size: "12" beats
    // "9" though it sorts before it. Zero and a missing number both become empty and so count as
    // equal.
    auto strip = [](QString digits) {
        while (digits.startsWith(u'0'))
            digits.remove(0, 1);
        return digits;
    };
    const QString x = strip(leadingDigits(a)), y = strip(leadingDigits(b));
    if (x.size() != y.size())
        return x.size() > y.size();
    // At equal length, comparing characters gives the same order as comparing values, and no
    // integer type can overflow.
    return x > y;
}

// Falls back to the built-in sentence when there is no bundle, no such resource, no readable file
// or nothing but white space in it. At most 65536 bytes of the file are used.
QString disclaimerText()
{
    const auto bundle = NSBundle::mainBundle();
    if (bundle) {
        const QString path = bundle->pathForResource(QStringLiteral("Disclaimer"), QStringLiteral("txt"));
        QFile file(path);
        if (!path.isEmpty() && file.open(QIODevice::ReadOnly)) {
            const QString text = QString::fromUtf8(file.read(64 * 1024)).trimmed();
            if (!text.isEmpty())
                return text;
        }
    }
    return QCoreApplication::translate("TNAppUtils",
        "This software is provided as is, without warranty of any kind. You use it at your own risk.");
}

} // namespace

NSImageRef tnIconForFile(const QString &path)
{
    return platform::iconForFile(path);
}

NSImageRef tnIconForFileWithDimension(const QString &path, qint32 dimension)
{
    NSImageRef icon = tnIconForFile(path);
    // A missing icon is handed on as null; trimming needs a real image.
    if (icon)
        tnTrimWithDimension(*icon, dimension);
    return icon;
}

NSImageRef tnSmallIconForFile(const QString &path) { return tnIconForFileWithDimension(path, 16); }
NSImageRef tnLargeIconForFile(const QString &path) { return tnIconForFileWithDimension(path, 32); }
NSImageRef tnHugeIconForFile(const QString &path) { return tnIconForFileWithDimension(path, 48); }
NSImageRef tnThumbnailIconForFile(const QString &path) { return tnIconForFileWithDimension(path, 128); }

NSImageRef tnSmallIconForFileType(const QString &fileType)
{
    NSImageRef icon = platform::iconForFileType(fileType);
    if (icon)
        tnTrimWithDimension(*icon, 16);
    return icon;
}

void tnTrimWithDimension(NSImage &image, qint32 dimension)
{
    const QList<QImage> &representations = image.representations();
    qsizetype keep = -1;
    for (qsizetype i = 0; i < representations.size(); ++i) {
        // Both sides must match exactly, and the first match wins.
        if (representations.at(i).width() == dimension && representations.at(i).height() == dimension) {
            keep = i;
            break;
        }
    }
    if (keep >= 0) {
        // Going from the end keeps the indexes still to be visited valid. With widths 16, 32 and
        // 48 and a dimension of 32, keep is 1, and the loop removes index 2, then index 0.
        for (qsizetype i = representations.size() - 1; i >= 0; --i) {
            if (i != keep)
                image.removeRepresentation(i);
        }
    }
    // Without an exact match all representations stay, and this size is the one thing that
    // changes.
    image.setSize(QSizeF(dimension, dimension));
}

NSImageRef tnImageWithIconRef(const IconRef &iconRef, float dimension)
{
    return platform::imageWithIconRef(iconRef, dimension);
}

// For "macs", "fldr", 32 and no string the key is "macs-fldr-032-". The dimension is padded to
// three digits, not cut, so 1024 stays whole. A missing string and an empty one share a key, which
// is right because both lead to the same icon.
QString tnGenericIconCacheKey(OSType creatorCode, OSType fileTypeCode, const std::optional<QString> &fileTypeString,
    qint32 dimension)
{
    return QStringLiteral("%1-%2-%3-%4")
        .arg(codeText(creatorCode), codeText(fileTypeCode))
        .arg(dimension, 3, 10, QLatin1Char('0'))
        .arg(fileTypeString.value_or(QString()));
}

NSImageRef tnGenericIconForFileCreatorCode(OSType creatorCode, OSType fileTypeCode,
    const std::optional<QString> &fileTypeString, qint32 dimension)
{
    // Kept for the process's life: a repeated request is one look-up.
    static QHash<QString, NSImageRef> cache;
    const QString key = tnGenericIconCacheKey(creatorCode, fileTypeCode, fileTypeString, dimension);
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;

    // Both codes must be known for the system icons to be considered; otherwise the file-type
    // string decides.
    if (creatorCode != 0 && fileTypeCode != 0 && creatorCode != kUnknownCode && fileTypeCode != kUnknownCode) {
        IconRef iconRef;
        // Other pairs leave the reference null and go on to the file-type icon below.
        if (creatorCode == kSystemIconsCreator
            && (fileTypeCode == kGenericFolderIcon || fileTypeCode == kGenericApplicationIcon
                || fileTypeCode == kGenericHardDiskIcon || fileTypeCode == kGenericDocumentIcon)) {
            iconRef = std::make_shared<IconRefData>(IconRefData{{}, fileTypeCode, {}});
        }
        if (iconRef) {
            NSImageRef image = tnImageWithIconRef(iconRef, float(dimension));
            // The reference is needed just for the drawing, so it is given up whether or not that
            // worked.
            ReleaseIconRef(iconRef);
            // A failed drawing is not cached and falls through to the file-type icon, which is
            // then stored under the same key.
            if (image) {
                cache.insert(key, image);
                return image;
            }
        }
    }
    NSImageRef image = platform::iconForFileType(fileTypeString.value_or(QString()));
    // Failure is not remembered either, so the next request tries again.
    if (!image)
        return nullptr;
    tnTrimWithDimension(*image, dimension);
    cache.insert(key, image);
    return image;
}

// Builds a real folder with a custom icon, because the platform's lookup works on paths. The steps
// depend on each other: the icon file must exist before it can take the attributes, the folder
// needs its flag before it is asked for its icon, and the icon must be fetched before the folder
// is removed.
NSImageRef tnIconWithData(const TNUtils::AttributeDictionary &iconData)
{
    const std::optional<QString> temporaryItems = TNUtils::tnTemporaryItemsFolderPath();
    if (!temporaryItems)
        return nullptr;
    // A unique folder keeps calls from meeting each other's icon file.
    const std::optional<QString> made = TNUtils::tnCreateUniqueFolder(*temporaryItems + QStringLiteral("/MatchIconTemp"));
    if (!made)
        return nullptr;
    const QString folder = *made;
    NSImageRef result;
    QFile iconFile(folder + QStringLiteral("/Icon\r"));
    if (iconFile.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        iconFile.close();
        TNUtils::tnSetExtendedAttributes(iconFile.fileName(), iconData);
        if (TNUtils::tnSetFinderFlagsOfPath(folder, kHasCustomIcon, kHasCustomIcon))
            result = tnIconForFile(folder);
    }
    // Reached on success and failure alike once the folder exists, so no path leaves it behind.
    TNUtils::tnRemoveFile(folder);
    return result;
}

// Dividing by 65535, the largest 16-bit value, makes full intensity exactly 1.0; 13107 becomes
// 0.2. The result is opaque.
QColor tnColorWithQuickDrawRGBColor(const RGBColor &color)
{
    return NSColor::colorWithCalibratedRed(color.red / 65535.0, color.green / 65535.0, color.blue / 65535.0, 1.0);
}

// The colour is stored as archived data, the form that tnColorForKey reads back.
void tnSetColor(NSUserDefaults &defaults, const QColor &color, const QString &key)
{
    defaults.setObject(platform::PlistValue::fromData(platform::archivedColor(color)), key);
}

std::optional<QColor> tnColorForKey(const NSUserDefaults &defaults, const QString &key)
{
    const platform::PlistRef stored = defaults.objectForKey(key);
    // An entry of another type gives no data and is treated like a missing one.
    const std::optional<QByteArray> data = stored ? stored->asData() : std::nullopt;
    if (!data)
        return std::nullopt;
    return platform::unarchivedColor(*data);
}

void tnSetTitleHidden(NSBox &box, bool hidden)
{
    // The title's height with its sign. The current state is not looked at, so a second call with
    // the same value moves the edge by 13 again; call this on a change.
    const int d = hidden ? -13 : 13;
    const QList<QWidget *> subviews = box.subviews();
    QList<NSAutoresizingMask> masks;
    for (QWidget *view : subviews) {
        const NSAutoresizingMask mask = NSBox::autoresizingMask(view);
        // The old masks are kept in the order of the subviews, so that the last loop can pair them
        // by index. The temporary ones apply just while the frame changes.
        masks.append(mask);
        // Keep the distance to the bottom edge: only the top margin gives.
        NSBox::setAutoresizingMask(view, (mask & ~(kViewMinYMargin | kViewHeightSizable)) | kViewMaxYMargin);
    }
    // The Mac lowers the frame's origin by d and raises its height by d: its
    // y axis points up, so the top edge stays and the bottom edge moves by d
    // (up when hiding). Qt's y grows downward.
    QRect frame = box.frame();
    // A box at y 20 with height 100 has its bottom at 119; hiding moves that to 106, for a height
    // of 87.
    frame.setBottom(frame.bottom() + d);
    // In both directions the title changes while the box has its greater height: it goes before
    // the box shrinks and comes after the box has grown.
    if (hidden) {
        box.setTitlePosition(NSBox::NoTitle);
        box.setFrame(frame);
    } else {
        box.setFrame(frame);
        box.setTitlePosition(NSBox::AtTop);
    }
    for (qsizetype i = 0; i < subviews.size(); ++i)
        NSBox::setAutoresizingMask(subviews.at(i), masks.at(i));
}

void tnSetPrimitiveValueFrom(NSManagedObject &object, const QVariant &source, const QString &key)
{
    object.setPrimitiveValue(platform::valueForKey(source, key), key);
}

void tnSetPrimitiveValuesFrom(NSManagedObject &object, const QVariant &source, const QStringList &keys)
{
    for (const QString &key : keys)
        tnSetPrimitiveValueFrom(object, source, key);
}

void tnSetPrimitiveValuesFrom(NSManagedObject &object, const QVariantMap &source)
{
    // Wrapping the map once makes it a key-value source like the others, so the single-key
    // function serves here too.
    const QVariant dictionary(source);
    for (auto it = source.constBegin(); it != source.constEnd(); ++it)
        tnSetPrimitiveValueFrom(object, dictionary, it.key());
}

void tnSetValueFromPrimitive(QVariant &receiver, const NSManagedObject &object, const QString &key)
{
    platform::setValueForKey(receiver, object.primitiveValueForKey(key), key);
}

void tnSetValuesFromPrimitive(QVariant &receiver, const NSManagedObject &object, const QStringList &keys)
{
    for (const QString &key : keys)
        tnSetValueFromPrimitive(receiver, object, key);
}

bool tnRunDisclaimerForVersion(const QString &bundleVersion, NSUserDefaults &defaults)
{
    const platform::PlistRef stored = defaults.objectForKey(kDisclaimerShownForVersionKey);
    if (stored) {
        // The stored version may be a string or, written by hand, a number.
        const std::optional<QString> text = stored->asString();
        const std::optional<qint64> number = stored->asInteger();
        // A stored value that is neither string nor integer becomes empty and counts as zero, so a
        // version starting with a positive number shows the alert again.
        const QString storedVersion = text ? *text : number ? QString::number(*number) : QString();
        // With "3" stored, "3.9" is not greater and stays quiet, while "4.1" asks again.
        if (!leadingIntegerGreater(bundleVersion, storedVersion))
            return false;
    }
    const auto bundle = NSBundle::mainBundle();
    QString name = bundle ? bundle->bundleName() : QString();
    if (name.isEmpty())
        name = QCoreApplication::applicationName();
    const bool accepted = platform::runAcceptanceAlert(
        {name, QCoreApplication::translate("TNAppUtils", "Disclaimer"), disclaimerText()});
    if (accepted) {
        defaults.setObject(platform::PlistValue::fromString(bundleVersion), kDisclaimerShownForVersionKey);
        // Written out at once, so the acceptance does not hang on how the application ends later.
        defaults.synchronize();
    } else {
        // Through the event loop, so the application ends as it always does.
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    }
    // True means that the alert was shown, not that it was accepted. After a refusal nothing is
    // stored, and the quit request is still waiting in the event queue when the caller gets this
    // answer.
    return true;
}

bool tnRunDisclaimer()
{
    const auto bundle = NSBundle::mainBundle();
    // Without a bundle the version is empty, which is greater than no stored version, so the alert
    // then appears just when nothing is stored.
    return tnRunDisclaimerForVersion(bundle ? bundle->bundleVersion() : QString(),
        NSUserDefaults::standardUserDefaults());
}

} // namespace TNAppUtils
