#pragma once
// File references of paths and file URLs, and URLs and paths back from file
// references. A path is an absolute POSIX path. A failure zero-fills the
// reference written to; out-parameters may be null.

#include "platform/files/FSRef.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace TNCoreUtils {

// True when the path, as TNUtils::tnURLOfPath makes its URL, names an
// existing item; a final symbolic link is followed.
bool QFCPathGetFSRef(const QString &path, FSRef *ref);

// As QFCPathGetFSRef, but the path goes through its file-system
// representation first and its URL is a directory URL exactly when
// isDirectory says so.
bool QFCPathGetFSRefIsDirectory(const QString &path, FSRef *ref, bool isDirectory);

// As QFCPathGetFSRef; *isDirectory tells whether the URL that
// TNUtils::tnURLOfPath made is a directory URL.
bool QFCPathGetFSRefGetIsDirectory(const QString &path, FSRef *ref, bool *isDirectory);

// True when the file URL names an existing item (a final symbolic link is
// followed). With a null ref it only answers.
bool QFCURLGetFSRef(const QUrl &url, FSRef *ref);

// The file URL of the referenced item, a directory URL for a folder; nullopt
// for a null reference or one that does not resolve.
std::optional<QUrl> QFCURLWithFSRef(const FSRef *ref);

// The POSIX path of QFCURLWithFSRef's URL.
std::optional<QString> QFCPathWithFSRef(const FSRef *ref);

// The path rebuilt from its file-system representation. Linux file systems
// keep names byte for byte, so the canonical form is the UTF-8 of the path as
// given: no Unicode normalisation, which would lose items named otherwise.
QString QFCPathGetFileSystemPath(const QString &path);

// A relative URL that names the referenced item from baseURL:
// baseURL.resolved() of it is the item's URL. It is made from the item's
// path below the base (QFCPathSubPathRelativeToBasePath), a directory URL
// exactly when the item's URL is one. nullopt when no URL can be made from
// the reference.
std::optional<QUrl> QFCURLRelativeURLWithFSRef(const QUrl &baseURL, const FSRef *fsRef);

// The path's components from the base's component count on, joined as a
// path. It counts components only and never compares them with the base's;
// a path with no more components than the base gives the empty string.
QString QFCPathSubPathRelativeToBasePath(const QString &path, const QString &basePath);

} // namespace TNCoreUtils
