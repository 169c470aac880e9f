/*
 * Translates between Mac type identifiers and the MIME types of Qt's database, and answers
 * questions of declaration, conformance, readable image formats and item type on top of that. A
 * query turns its identifier into a MIME type through the table or, for a name with a slash, the
 * database, reads the parents, suffixes or comment there, and turns MIME names back into
 * identifiers for the caller. Kinds of folder and links get their place from a small fixed table
 * and from the item's flags. What is kept between calls sits in function-local statics filled on
 * first use.
 */
#include "platform/launch/TypeIdentifiers.h"

#include "platform/files/FileManagerErrors.h"
#include "platform/launch/ItemInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QMimeDatabase>
#include <QPluginLoader>

#include <mutex>
#include <sys/stat.h>

namespace {

// The Mac identifiers this system uses, and the MIME types that stand for
// them. A media type ("image/") makes an abstract identifier: every MIME
// type of that media type conforms to it.
struct TypeRow {
    const char *identifier;
    // Null for an identifier that no MIME type stands for, such as "public.volume".
    const char *mimeType; // or a media type ending in "/"
    const char *description;
    // The Mac's own extensions, the preferred first, where they differ from
    // the MIME database's order.
    const char *extensions[3];
};

// MIME names here have to be the database's canonical ones: typeIdentifierOfMimeType resolves
// aliases before it searches, so a row written with the alias "text/xml" would not be found, while
// "application/xml" is.
constexpr TypeRow kTypeTable[] = {
    {"public.item", nullptr, "item", {}},
    {"public.data", "application/octet-stream", "data", {}},
    {"public.image", "image/", "image", {}},
    {"public.audio", "audio/", "audio", {}},
    {"public.movie", "video/", "movie", {}},
    {"public.text", "text/", "text", {}},
    {"public.plain-text", "text/plain", "plain text", {"txt", "text", nullptr}},
    {"public.html", "text/html", "HTML text", {}},
    {"public.xml", "application/xml", "XML text", {}},
    {"public.tiff", "image/tiff", "TIFF image", {"tiff", "tif", nullptr}},
    {"public.jpeg", "image/jpeg", "JPEG image", {"jpeg", "jpg", "jpe"}},
    {"public.png", "image/png", "PNG image", {"png", nullptr, nullptr}},
    {"com.compuserve.gif", "image/gif", "GIF image", {"gif", nullptr, nullptr}},
    {"com.microsoft.bmp", "image/bmp", "BMP image", {"bmp", nullptr, nullptr}},
    {"public.mp3", "audio/mpeg", "MP3 audio", {"mp3", nullptr, nullptr}},
    {"public.folder", "inode/directory", "folder", {}},
    {"public.volume", nullptr, "volume", {}},
    {"public.symlink", "inode/symlink", "symbolic link", {}},
    {"com.apple.package", nullptr, "package", {}},
    {"com.apple.application-bundle", nullptr, "application", {"app", nullptr, nullptr}},
};

// Conformance the MIME database cannot tell: the folder kinds.
const QHash<QString, QStringList> &fixedConformance()
{
    // Lookups go one step and do not follow the chain, so each entry lists its ancestors in full:
    // "public.volume" names "public.item" as well as "public.folder".
    static const QHash<QString, QStringList> table = {
        {QStringLiteral("public.folder"), {QStringLiteral("public.item")}},
        {QStringLiteral("public.volume"), {QStringLiteral("public.folder"), QStringLiteral("public.item")}},
        {QStringLiteral("com.apple.package"), {QStringLiteral("public.item")}},
        {QStringLiteral("com.apple.application-bundle"), {QStringLiteral("com.apple.package"), QStringLiteral("public.item")}},
        {QStringLiteral("public.symlink"), {QStringLiteral("public.item")}},
    };
    return table;
}

const TypeRow *rowOfIdentifier(const QString &identifier)
{
    for (const TypeRow &row : kTypeTable) {
        if (identifier == QLatin1String(row.identifier))
            return &row;
    }
    return nullptr;
}

const TypeRow *rowOfMimeType(const QString &mimeType)
{
    for (const TypeRow &row : kTypeTable) {
        // Rows for a whole media type are skipped, so "image/gif" finds its own row and an image
        // type without one is not mistaken for "public.image".
        if (row.mimeType && !QByteArrayView(row.mimeType).endsWith('/') && mimeType == QLatin1String(row.mimeType))
            return &row;
    }
    return nullptr;
}

bool isMediaType(const TypeRow &row)
{
    return row.mimeType && QByteArrayView(row.mimeType).endsWith('/');
}

// Qt GUI's built-in image readers (no plugin): BMP, PBM, PGM, PPM, XBM, XPM, PNG.
const QStringList &builtInImageMimeTypes()
{
    static const QStringList types = {
        QStringLiteral("image/bmp"), QStringLiteral("image/png"), QStringLiteral("image/x-portable-bitmap"),
        QStringLiteral("image/x-portable-graymap"), QStringLiteral("image/x-portable-pixmap"),
        QStringLiteral("image/x-xbitmap"), QStringLiteral("image/x-xpixmap"),
    };
    return types;
}

// Collects the MIME types the image-format plugins declare, folder by folder. Names may repeat or
// be aliases here; imageReaderMimeTypes cleans them up.
QStringList pluginImageMimeTypes()
{
    QStringList folders = QCoreApplication::libraryPaths();
    const QString installed = QLibraryInfo::path(QLibraryInfo::PluginsPath);
    // The installed plugin folder is added when the library paths lack it, and not twice, which
    // would read every plugin again.
    if (!folders.contains(installed))
        folders.append(installed);
    QStringList types;
    for (const QString &folder : folders) {
        const QDir formats(folder + QStringLiteral("/imageformats"));
        // Sorting by name keeps the resulting list in the same order whatever order the file
        // system returns.
        for (const QString &file : formats.entryList({QStringLiteral("*.so")}, QDir::Files, QDir::Name)) {
            // The metadata is read from the file; the plugin is not loaded.
            const QJsonObject metaData = QPluginLoader(formats.filePath(file)).metaData();
            // A library that is no Qt plugin yields empty metadata, so it fails this test too and
            // is passed over.
            if (!metaData.value(QStringLiteral("IID")).toString().contains(QStringLiteral("QImageIOHandlerFactoryInterface")))
                continue;
            // The outer object is Qt's own; the plugin's JSON is nested under "MetaData". A
            // missing key gives an empty array and adds nothing.
            for (const QJsonValue &type : metaData.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("MimeTypes")).toArray())
                types.append(type.toString());
        }
    }
    return types;
}

QString canonicalMimeName(const QString &name)
{
    const QMimeType type = QMimeDatabase().mimeTypeForName(name);
    // A name the database does not know is kept as it is, so a plugin's unregistered format still
    // appears in the list.
    return type.isValid() ? type.name() : name;
}

bool mimeConforms(const QMimeType &type, const QString &mimeOrMedia)
{
    if (mimeOrMedia.endsWith(u'/')) {
        if (type.name().startsWith(mimeOrMedia))
            return true;
        // A type can reach a media type through an ancestor with another prefix: "image/svg+xml"
        // derives from "application/xml", which derives from "text/plain", so it matches "text/"
        // as well.
        for (const QString &ancestor : type.allAncestors()) {
            if (ancestor.startsWith(mimeOrMedia))
                return true;
        }
        return false;
    }
    return type.inherits(mimeOrMedia);
}

} // namespace

std::optional<UTTypeDeclaration> UTTypeCopyDeclaration(const QString &typeIdentifier)
{
    if (typeIdentifier.isEmpty())
        return std::nullopt;
    UTTypeDeclaration declaration;
    declaration.identifier = typeIdentifier;
    declaration.conformsTo = fixedConformance().value(typeIdentifier);
    if (const TypeRow *row = rowOfIdentifier(typeIdentifier)) {
        declaration.description = QString::fromLatin1(row->description);
        // The loop runs to the array's bound and skips nulls, because a full row such as JPEG's
        // has no null at its end.
        for (const char *extension : row->extensions) {
            if (extension)
                declaration.filenameExtensions.append(QString::fromLatin1(extension));
        }
    }
    const std::optional<QString> mime = platform::mimeTypeOfTypeIdentifier(typeIdentifier);
    if (mime) {
        const QMimeType type = QMimeDatabase().mimeTypeForName(*mime);
        if (declaration.description.isEmpty())
            declaration.description = type.comment();
        // The table's extensions replace the database's instead of joining them, so "public.jpeg"
        // gives "jpeg", "jpg", "jpe" in that order.
        if (declaration.filenameExtensions.isEmpty()) {
            // The preferred suffix goes in first, since callers take the first as preferred; the
            // loop below then leaves out its second mention.
            const QString preferred = type.preferredSuffix();
            if (!preferred.isEmpty())
                declaration.filenameExtensions.append(preferred);
            for (const QString &suffix : type.suffixes()) {
                if (!declaration.filenameExtensions.contains(suffix))
                    declaration.filenameExtensions.append(suffix);
            }
        }
        for (const QString &parent : type.parentMimeTypes())
            declaration.conformsTo.append(platform::typeIdentifierOfMimeType(parent));
    } else if (!rowOfIdentifier(typeIdentifier)) {
        // Neither the table nor the database has it. An abstract row such as "public.image" also
        // lacks a MIME type but does not come here, and keeps its description.
        return std::nullopt;
    }
    return declaration;
}

bool UTTypeConformsTo(const QString &typeIdentifier, const QString &conformsToIdentifier)
{
    if (typeIdentifier.isEmpty() || conformsToIdentifier.isEmpty())
        return false;
    if (typeIdentifier == conformsToIdentifier)
        return true;
    // Comes before the MIME lookup, because "public.volume" and the package kinds have no MIME
    // type and would be refused there.
    if (fixedConformance().value(typeIdentifier).contains(conformsToIdentifier))
        return true;
    const std::optional<QString> mime = platform::mimeTypeOfTypeIdentifier(typeIdentifier);
    if (!mime)
        return false;
    const QMimeType type = QMimeDatabase().mimeTypeForName(*mime);
    // The table's MIME names are returned without asking the database, which may lack one.
    if (!type.isValid())
        return false;
    // "public.item" has no MIME type to compare with, so anything with a known one is accepted
    // here.
    if (conformsToIdentifier == u"public.item")
        return true;
    const TypeRow *row = rowOfIdentifier(conformsToIdentifier);
    // A media type has to be caught here, as mimeTypeOfTypeIdentifier gives nothing for it:
    // "public.png" against "public.image" compares "image/png" with "image/".
    if (row && isMediaType(*row))
        return mimeConforms(type, QString::fromLatin1(row->mimeType));
    const std::optional<QString> other = platform::mimeTypeOfTypeIdentifier(conformsToIdentifier);
    return other && mimeConforms(type, *other);
}

QStringList CGImageSourceCopyTypeIdentifiers()
{
    QStringList identifiers;
    for (const QString &mime : platform::imageReaderMimeTypes()) {
        const QString identifier = platform::typeIdentifierOfMimeType(mime);
        if (!identifiers.contains(identifier))
            identifiers.append(identifier);
    }
    return identifiers;
}

OSStatus LSCopyItemContentType(const FSRef &ref, QString &contentType)
{
    LSItemInfoRecord info;
    if (const OSStatus error = LSCopyItemInfoForRef(ref, kLSRequestBasicFlagsOnly, info); error != noErr)
        return error;
    QString path;
    if (const OSStatus error = FSRefMakePath(ref, path); error != noErr)
        return error;
    // The flags overlap, so the narrower kind is tested first: an application is also a package,
    // and a volume's root is also a folder. On the error returns above, contentType is left
    // untouched.
    if (info.flags & kLSItemInfoIsApplication)
        contentType = QStringLiteral("com.apple.application-bundle");
    else if (info.flags & kLSItemInfoIsPackage)
        contentType = QStringLiteral("com.apple.package");
    else if (info.flags & kLSItemInfoIsVolume)
        contentType = QStringLiteral("public.volume");
    else if (info.flags & kLSItemInfoIsContainer)
        contentType = QStringLiteral("public.folder");
    else if (info.flags & kLSItemInfoIsSymlink)
        contentType = QStringLiteral("public.symlink");
    else
        contentType = platform::typeIdentifierOfMimeType(QMimeDatabase().mimeTypeForFile(path).name());
    return noErr;
}

namespace platform {

QString typeIdentifierOfMimeType(const QString &mimeType)
{
    const QString name = canonicalMimeName(mimeType);
    if (const TypeRow *row = rowOfMimeType(name))
        return QString::fromLatin1(row->identifier);
    return name;
}

std::optional<QString> mimeTypeOfTypeIdentifier(const QString &typeIdentifier)
{
    if (const TypeRow *row = rowOfIdentifier(typeIdentifier)) {
        // Abstract rows stop here and do not fall through to the database.
        if (!row->mimeType || isMediaType(*row))
            return std::nullopt;
        return QString::fromLatin1(row->mimeType);
    }
    // Any MIME type the database knows is an identifier of its own; a
    // dotted Mac identifier it does not know is undeclared.
    if (!typeIdentifier.contains(u'/'))
        return std::nullopt;
    const QMimeType type = QMimeDatabase().mimeTypeForName(typeIdentifier);
    if (!type.isValid())
        return std::nullopt;
    // An alias comes back under its canonical name, so "text/xml" gives "application/xml".
    return type.name();
}

QStringList imageReaderMimeTypes()
{
    // Installed plugins do not change while a process runs.
    static std::once_flag once;
    static QStringList types;
    // Concurrent first callers wait until the list is complete; afterwards it is only read.
    // Library paths added after the first call have no effect on it.
    std::call_once(once, [] {
        QStringList found = builtInImageMimeTypes();
        found.append(pluginImageMimeTypes());
        // Aliases are resolved before duplicates are removed, so a plugin's alias for a built-in
        // format merges with it, and the built-in entry keeps its earlier place.
        for (QString &type : found)
            type = canonicalMimeName(type);
        found.removeDuplicates();
        types = found;
    });
    return types;
}

} // namespace platform
