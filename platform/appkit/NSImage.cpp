/*
 * Holds bitmap images of several sizes and finds the icon for a file, a file type or an icon
 * reference. The lookups try the most specific source first and fall back step by step to theme,
 * file provider and widget style icons. Results from a QIcon pass through imageFromIcon, which
 * draws the standard sizes, while icon families pass through imageWithIconFamily, which keeps the
 * sizes they contain. The three public lookups call useIconTheme first, because theme icons can
 * only be found once a theme is set.
 */
#include "platform/appkit/NSImage.h"

#include "platform/files/CatalogInfo.h"
#include "platform/foundation/Bundle.h"
#include "platform/launch/ItemInfo.h"
#include "platform/launch/TypeIdentifiers.h"

#include <QApplication>
#include <QBuffer>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QStandardPaths>
#include <QStyle>

#include <algorithm>
#include <utility>

void NSImage::addRepresentation(const QImage &image)
{
    // Null images are left out, so isValid means there is at least one image to draw.
    if (!image.isNull())
        m_representations.append(image);
}

void NSImage::removeRepresentation(qsizetype index)
{
    if (index >= 0 && index < m_representations.size())
        m_representations.removeAt(index);
}

QIcon NSImage::icon() const
{
    QIcon icon;
    for (const QImage &image : m_representations)
        icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

QImage NSImage::imageForPixelSize(int pixels) const
{
    if (m_representations.isEmpty() || pixels <= 0)
        return {};
    const QImage *best = nullptr;
    for (const QImage &image : m_representations) {
        const int side = std::max(image.width(), image.height());
        const int bestSide = best ? std::max(best->width(), best->height()) : 0;
        // Below the wanted size a larger image wins; once one is large enough, only a smaller one
        // that is still large enough replaces it. For 40 pixels among 16, 32, 48 and 128 the
        // choice goes 16, 32, 48 and stays there, since 128 is not smaller than 48.
        if (!best || (side >= pixels && (bestSide < pixels || side < bestSide)) || (bestSide < pixels && side > bestSide))
            best = &image;
    }
    if (best->width() == pixels && best->height() == pixels)
        return *best;
    // The longer side becomes the wanted size and the shape is kept: a 64 by 32 image asked for at
    // 32 comes back as 32 by 16.
    return best->scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

namespace platform {

namespace {

// A desktop session names its icon theme through its platform theme; without
// one (the offscreen platform) Qt names none and searches only its own
// resources, so every theme icon would fall back to Qt's plain ones. Then
// the system's themes are searched, the distribution's default first.
void useIconTheme()
{
    static bool chosen = false;
    // The exchange marks the work as done even when a theme is already named, so only the first
    // call can change the theme settings.
    if (std::exchange(chosen, true) || !QIcon::themeName().isEmpty())
        return;
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString &folder :
         QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                   QStandardPaths::LocateDirectory)) {
        if (!paths.contains(folder))
            paths.append(folder);
    }
    QIcon::setThemeSearchPaths(paths);
    const bool adwaita = std::any_of(paths.cbegin(), paths.cend(), [](const QString &folder) {
        return QFileInfo::exists(folder + QStringLiteral("/Adwaita/index.theme"));
    });
    // hicolor is the fallback theme of the freedesktop icon specification.
    QIcon::setThemeName(adwaita ? QStringLiteral("Adwaita") : QStringLiteral("hicolor"));
}

NSImageRef imageFromIcon(const QIcon &icon)
{
    if (icon.isNull())
        return nullptr;
    auto image = std::make_shared<NSImage>(QSizeF(32, 32));
    for (int pixels : kIconPixelSizes) {
        // A device pixel ratio of 1 makes the requested size count in real pixels, whatever the
        // screen's scale.
        QImage drawn = icon.pixmap(QSize(pixels, pixels), 1.0).toImage();
        if (drawn.isNull())
            continue;
        if (drawn.size() != QSize(pixels, pixels)) {
            // A theme without this size gives a smaller pixmap: centre it.
            QImage square(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
            square.fill(Qt::transparent);
            QPainter painter(&square);
            // The pixmap is enlarged to fit before it is centred: 32 by 16 for a 48 pixel square
            // becomes 48 by 24, drawn 12 pixels from the top.
            const QImage fitted = drawn.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            painter.drawImage((pixels - fitted.width()) / 2, (pixels - fitted.height()) / 2, fitted);
            painter.end();
            drawn = square;
        }
        image->addRepresentation(drawn);
    }
    // An icon that drew nothing at any size counts as no icon, so callers need only test for
    // nullptr.
    return image->isValid() ? image : nullptr;
}

QIcon themeIconForMimeType(const QMimeType &mimeType)
{
    if (!mimeType.isValid())
        return {};
    QIcon icon = QIcon::fromTheme(mimeType.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(mimeType.genericIconName());
    return icon;
}

QIcon styleIcon(bool folder)
{
    // The style belongs to QApplication; a core or plain GUI application has none to ask, and the
    // result is then a null icon.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return {};
    return QApplication::style()->standardIcon(folder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
}

QIcon genericDocumentIcon()
{
    QIcon icon = QIcon::fromTheme(QStringLiteral("text-x-generic"));
    if (icon.isNull())
        icon = QFileIconProvider().icon(QFileIconProvider::File);
    return icon.isNull() ? styleIcon(false) : icon;
}

NSImageRef customIconOf(const QFileInfo &info)
{
    // The Finder flags first: only an item that says it has a custom icon
    // costs a reference (whose volume is looked up) and its icon's bytes, so
    // a folder of many items lists quickly.
    FSCatalogInfo catalog;
    // Only the parent folder is resolved. The item's own name is appended as it stands, so a
    // symbolic link is looked up under its own name and not its target's. The result is empty when
    // the folder does not exist.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (folder.isEmpty()
        || readCatalogInfo(QFile::encodeName(folder + u'/' + info.fileName()), kFSCatInfoFinderInfo, catalog) != noErr
        || !(finderFlagsOf(catalog) & kHasCustomIcon))
        return nullptr;
    FSRef ref;
    if (FSPathMakeRef(info.absoluteFilePath(), ref) != noErr)
        return nullptr;
    IconRef iconRef;
    // The catalog information read above is passed along with the bit that says which part of it
    // is filled in.
    if (GetIconRefFromFileInfo(ref, 0, nullptr, kFSCatInfoFinderInfo, &catalog, kIconServicesNormalUsageFlag, iconRef,
                               nullptr)
        != noErr)
        return nullptr;
    // A reference without an icon family yields nullptr here, and iconForFile then goes on to the
    // next source.
    NSImageRef image = iconRef && !iconRef->family.isEmpty() ? imageWithIconFamily(iconRef->family) : nullptr;
    // Released only after the family has been decoded; the image holds its own pixels by then.
    ReleaseIconRef(iconRef);
    return image;
}

NSImageRef bundleIconOf(const QString &path)
{
    const auto bundle = NSBundle::bundleWithPath(path);
    if (!bundle)
        return nullptr;
    const QString iconPath = bundle->iconPath();
    if (iconPath.isEmpty())
        return nullptr;
    QFile file(iconPath);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    // An icon file is an icon family or any image Qt reads; at most 16 MiB,
    // more than any icon family holds.
    const QByteArray bytes = file.read(16 * 1024 * 1024);
    // The icon family is tried first; bytes that give no image that way are read as a single
    // picture.
    if (NSImageRef image = imageWithIconFamily(bytes))
        return image;
    QImage single;
    if (!single.loadFromData(bytes))
        return nullptr;
    // Going through a QIcon gives the single picture all the standard sizes. QIcon does not
    // enlarge pixmaps, so a 64 pixel picture is scaled up to 128 by imageFromIcon.
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(single));
    return imageFromIcon(icon);
}

} // namespace

NSImageRef imageWithIconFamily(const QByteArray &family)
{
    const auto icons = decodeIconFamily(family);
    if (!icons)
        return nullptr;
    auto image = std::make_shared<NSImage>(QSizeF(32, 32));
    for (const auto &[type, bytes] : *icons) {
        // Only elements in a format with a signature Qt's readers know.
        QBuffer buffer;
        buffer.setData(bytes);
        QImageReader reader(&buffer);
        // The format is checked before decoding, so other elements are skipped without failing the
        // whole family.
        if (reader.format() != "png" && reader.format() != "jpeg")
            continue;
        QImage decoded = reader.read();
        // Only square pictures are kept, which lets imageWithIconRef fill a square canvas without
        // distorting them.
        if (decoded.isNull() || decoded.width() != decoded.height())
            continue;
        // Several elements may decode to the same pixel size; the first in the family's order is
        // kept and later ones are dropped.
        const auto same = std::find_if(image->representations().begin(), image->representations().end(),
            [&](const QImage &kept) { return kept.size() == decoded.size(); });
        if (same == image->representations().end())
            image->addRepresentation(decoded);
    }
    return image->isValid() ? image : nullptr;
}

NSImageRef iconForFile(const QString &path)
{
    useIconTheme();
    const QFileInfo info(path);
    // exists follows a symbolic link, so a link with a missing target needs the second test to
    // still get an icon.
    if (path.isEmpty() || (!info.exists() && !info.isSymLink()))
        return nullptr;
    if (NSImageRef custom = customIconOf(info))
        return custom;
    // A package without a usable icon of its own falls through and is treated like any other
    // folder.
    if (info.isDir() && hasPackageExtension(info.fileName())) {
        if (NSImageRef own = bundleIconOf(path))
            return own;
    }
    // Every folder, and every document of one type, has the same icon: drawn
    // once, then handed out as a copy (callers trim what they are given;
    // the copies share the pixels).
    const bool folder = info.isDir() && !info.isSymLink();
    const QMimeType type = folder ? QMimeType() : QMimeDatabase().mimeTypeForFile(info);
    const QString key = folder ? QStringLiteral("inode/directory") : type.name();
    static QHash<QString, NSImageRef> drawn;
    // The reference points into the hash and holds only while nothing is inserted, so the code
    // below must not call iconForFile again.
    NSImageRef &image = drawn[key];
    if (!image) {
        QIcon icon = folder ? QIcon::fromTheme(QStringLiteral("folder")) : themeIconForMimeType(type);
        if (icon.isNull())
            icon = QFileIconProvider().icon(folder ? QFileIconProvider::Folder : QFileIconProvider::File);
        if (icon.isNull())
            icon = styleIcon(folder);
        image = imageFromIcon(icon);
        // The empty entry stays in the hash, so the next call for this type tries to draw it
        // again.
        if (!image)
            return nullptr;
    }
    return std::make_shared<NSImage>(*image);
}

NSImageRef iconForFileType(const QString &fileType)
{
    useIconTheme();
    QMimeDatabase database;
    QMimeType mimeType;
    // Four characters and two quotes make six, as in 'TEXT'. The MIME type stays invalid, which
    // leads to the generic document icon below.
    if (fileType.size() == 6 && fileType.startsWith(u'\'') && fileType.endsWith(u'\'')) {
        // An HFS type code: no MIME type names one.
    } else if (const auto mime = mimeTypeOfTypeIdentifier(fileType)) {
        mimeType = database.mimeTypeForName(*mime);
    } else if (!fileType.isEmpty() && !fileType.contains(u'/')) {
        // An extension is matched through a made-up name: "png" becomes "file.png". MatchExtension
        // looks at the name alone, so no such file has to exist.
        mimeType = database.mimeTypeForFile(QStringLiteral("file.") + fileType, QMimeDatabase::MatchExtension);
    } else if (!fileType.isEmpty()) {
        mimeType = database.mimeTypeForName(fileType);
    }
    QIcon icon;
    // The default type is what the database answers when it recognises nothing; it is passed over
    // in favour of the document icon.
    if (mimeType.isValid() && !mimeType.isDefault())
        icon = themeIconForMimeType(mimeType);
    if (icon.isNull())
        icon = genericDocumentIcon();
    return imageFromIcon(icon);
}

NSImageRef imageWithIconRef(const IconRef &iconRef, float dimension)
{
    useIconTheme();
    // The negated comparison also refuses NaN. The upper bound keeps the canvas to 4096 by 4096
    // pixels, 64 MiB at four bytes each.
    if (!iconRef || !(dimension >= 1.0f) || dimension > 4096.0f)
        return nullptr;
    NSImageRef source;
    if (!iconRef->family.isEmpty()) {
        // A family with no readable picture leaves source null, and the function returns nullptr
        // without trying a generic icon.
        source = imageWithIconFamily(iconRef->family);
    } else {
        QIcon icon;
        switch (iconRef->genericIcon) {
        case kGenericFolderIcon:
            icon = QIcon::fromTheme(QStringLiteral("folder"));
            break;
        case kGenericApplicationIcon:
            icon = QIcon::fromTheme(QStringLiteral("application-x-executable"));
            break;
        case kGenericHardDiskIcon:
            icon = QIcon::fromTheme(QStringLiteral("drive-harddisk"));
            break;
        default:
            // A reference of any other kind takes the icon of the file it names, which arrives as
            // a finished image in source and not in icon.
            if (!iconRef->path.isEmpty())
                source = iconForFile(QFile::decodeName(iconRef->path));
            break;
        }
        // Reached with neither an image nor a theme icon. Folders get the style's folder icon;
        // applications, disks and the rest get the document icon.
        if (!source && icon.isNull())
            icon = iconRef->genericIcon == kGenericFolderIcon ? styleIcon(true) : genericDocumentIcon();
        if (!source)
            source = imageFromIcon(icon);
    }
    if (!source)
        return nullptr;
    // The bitmap needs whole pixels while the image keeps the exact size: 32.5 gives 33 pixels and
    // a size of 32.5 points.
    const int pixels = qRound(dimension);
    QImage canvas(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, pixels, pixels), source->imageForPixelSize(pixels));
    // If the canvas could not be allocated, the painter never became active and end returns false.
    if (!painter.end())
        return nullptr;
    auto image = std::make_shared<NSImage>(QSizeF(dimension, dimension));
    image->addRepresentation(canvas);
    return image;
}

} // namespace platform
