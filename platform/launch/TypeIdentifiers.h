#pragma once
// Uniform type identifiers on Linux. Linux names kinds of content by the
// MIME types of the shared MIME-info database (through Qt's QMimeDatabase),
// so a MIME type name ("image/png", "text/x-c++src") is a type identifier
// here, and a table gives the Mac identifiers this system uses their MIME
// types ("public.png" is "image/png"; "public.image" stands for every
// "image/" type). An identifier conforms to another when they are equal,
// when its MIME type is of the other's media type ("image/..." to
// "public.image"), or when its MIME type inherits the other's.
//
// The image reader's types are those Qt's image readers read: the formats
// built into Qt GUI and those of the image-format plugins, found from the
// plugins' metadata without loading them (so nothing here needs a GUI).

#include "platform/files/FSRef.h"

#include <QString>
#include <QStringList>

#include <optional>

struct UTTypeDeclaration {
    QString identifier;
    QStringList conformsTo;
    QStringList filenameExtensions; // the preferred one first; empty for abstract types
    QString description;
};

// The declaration of a type identifier; nullopt for one nothing declares.
std::optional<UTTypeDeclaration> UTTypeCopyDeclaration(const QString &typeIdentifier);

bool UTTypeConformsTo(const QString &typeIdentifier, const QString &conformsToIdentifier);

// The identifiers of the types Qt's image readers read, in a fixed order.
QStringList CGImageSourceCopyTypeIdentifiers();

// The content type of the referenced item (its own, a final link is not
// followed): a folder "public.folder", an application bundle
// "com.apple.application-bundle", another package "com.apple.package", a
// volume's root "public.volume", a symbolic link "public.symlink"; a file's
// from its name and, where the name does not tell, its first bytes.
OSStatus LSCopyItemContentType(const FSRef &ref, QString &contentType);

namespace platform {

// The table's identifier of a MIME type, else the MIME type's own name (an
// alias resolved to its canonical name).
QString typeIdentifierOfMimeType(const QString &mimeType);

// The MIME type of an identifier: the table's, else the identifier when it
// is a MIME type the database knows; nullopt otherwise. Abstract
// identifiers ("public.image") have none.
std::optional<QString> mimeTypeOfTypeIdentifier(const QString &typeIdentifier);

// The image reader's types as MIME types: Qt GUI's built-in readers and the
// image-format plugins' declared ones.
QStringList imageReaderMimeTypes();

} // namespace platform
