#pragma once
// Kinds of files: file-name extensions of type identifiers, images and
// audio, and what the user may do to an item. Type identifiers are those of
// platform/launch/TypeIdentifiers.h.

#include <QString>
#include <QUrl>

#include <optional>

namespace TNUtils {

// The extension the platform declares for the type (its preferred one);
// nullopt for the empty string, an undeclared type or one without an
// extension.
std::optional<QString> tnFilenameExtensionOfUTI(const QString &typeIdentifier);

// The fixed table of systems without type declarations: "public.tiff"
// "tiff", "public.jpeg" "jpeg", "public.png" "png"; nullopt for the rest.
std::optional<QString> tnFilenameExtensionOfUTIPanther(const QString &typeIdentifier);

// Whether the item's content type conforms to an image type that the image
// reader reads (the reader's types in their order; the first match counts).
bool tnIsImageFile(const QUrl &url);
bool tnIsImageFile(const QString &path);

// Whether the item's content type conforms to "public.audio".
bool tnIsAudioFile(const QUrl &url);
bool tnIsAudioFile(const QString &path);

// Whether the user may write the item (a final link followed) or delete it.
bool tnIsWritableFileAtPath(const QString &path);
bool tnIsDeletableFileAtPath(const QString &path);

} // namespace TNUtils
