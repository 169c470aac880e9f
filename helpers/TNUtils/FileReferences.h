#pragma once
// File URLs of paths, and file references of paths with or without following
// a final symbolic link. A path is an absolute POSIX path (a relative one
// starts at the current folder). A failure zero-fills the reference written
// to; out-parameters may be null.

#include "platform/files/FSRef.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace TNUtils {

// The file URL of the path. A trailing separator makes it a directory URL;
// otherwise it is one when the path names a folder (or a link to one) on
// disk. An empty QUrl for the empty path.
QUrl tnURLOfPath(const QString &path);

// The file URL of the path, a directory URL exactly when isDirectory says
// so; nullopt for the empty path.
std::optional<QUrl> tnURLOfPath(const QString &path, bool isDirectory);

// QFPathGetFSRef with no is-directory out-parameter.
bool QFPathGetFSRef(const QString &path, FSRef *ref, bool traverseLink);

// True when a reference was made. With traverseLink, as
// TNCoreUtils::QFCPathGetFSRefGetIsDirectory. Without it, a final symbolic
// link is referenced itself (and is never a directory), through its parent
// folder's reference and its own name; a failure also clears *isDirectory.
bool QFPathGetFSRef(const QString &path, FSRef *ref, bool *isDirectory, bool traverseLink);

// The parent folder's reference and the File Manager name of the item at the
// path, whose final symbolic link is followed (so they are the target's).
// The root folder has the empty name and a zero-filled parent reference.
bool QFPathGetParentFSRef(const QString &path, FSRef *parentRef, HFSUniStr255 *name);

} // namespace TNUtils
