/*
 * Finds an item's content type and tests what it conforms to, and looks up the extension that
 * belongs to a type. The path forms build a URL and hand it to the URL forms, which share one
 * helper for the type. An item whose type cannot be found counts as neither image nor audio. The
 * write and delete checks use no types and pass the encoded path to the platform.
 */
#include "helpers/TNUtils/FileKinds.h"

#include "helpers/TNCoreUtils/FileReferences.h"
#include "helpers/TNUtils/FileReferences.h"
#include "platform/files/FileAccess.h"
#include "platform/launch/TypeIdentifiers.h"

#include <QFile>

namespace TNUtils {

namespace {

// An empty type counts as a failed lookup, so callers never test conformance with an empty
// identifier.
std::optional<QString> contentTypeOfURL(const QUrl &url)
{
    FSRef ref;
    if (!TNCoreUtils::QFCURLGetFSRef(url, &ref))
        return std::nullopt;
    QString type;
    if (LSCopyItemContentType(ref, type) != noErr || type.isEmpty())
        return std::nullopt;
    return type;
}

} // namespace

std::optional<QString> tnFilenameExtensionOfUTI(const QString &typeIdentifier)
{
    if (typeIdentifier.isEmpty())
        return std::nullopt;
    const std::optional<UTTypeDeclaration> declaration = UTTypeCopyDeclaration(typeIdentifier);
    if (!declaration || declaration->filenameExtensions.isEmpty())
        return std::nullopt;
    return declaration->filenameExtensions.first();
}

std::optional<QString> tnFilenameExtensionOfUTIPanther(const QString &typeIdentifier)
{
    if (typeIdentifier == u"public.tiff")
        return QStringLiteral("tiff");
    if (typeIdentifier == u"public.jpeg")
        return QStringLiteral("jpeg");
    if (typeIdentifier == u"public.png")
        return QStringLiteral("png");
    return std::nullopt;
}

bool tnIsImageFile(const QUrl &url)
{
    const std::optional<QString> type = contentTypeOfURL(url);
    if (!type)
        return false;
    const QString image = QStringLiteral("public.image");
    for (const QString &readable : CGImageSourceCopyTypeIdentifiers()) {
        // Both tests are needed: the first passes over readable types that are not images, the
        // second ties the item to a type the reader handles. A "public.jpeg" item matches a listed
        // "public.jpeg", since a type conforms to itself.
        if (UTTypeConformsTo(readable, image) && UTTypeConformsTo(*type, readable))
            return true;
    }
    return false;
}

bool tnIsImageFile(const QString &path)
{
    const QUrl url = tnURLOfPath(path);
    // An empty URL answers false before any type is looked up.
    return !url.isEmpty() && tnIsImageFile(url);
}

bool tnIsAudioFile(const QUrl &url)
{
    const std::optional<QString> type = contentTypeOfURL(url);
    return type && UTTypeConformsTo(*type, QStringLiteral("public.audio"));
}

bool tnIsAudioFile(const QString &path)
{
    const QUrl url = tnURLOfPath(path);
    return !url.isEmpty() && tnIsAudioFile(url);
}

bool tnIsWritableFileAtPath(const QString &path)
{
    return platform::isWritableFileAtPath(QFile::encodeName(path));
}

bool tnIsDeletableFileAtPath(const QString &path)
{
    return platform::isDeletableFileAtPath(QFile::encodeName(path));
}

} // namespace TNUtils
