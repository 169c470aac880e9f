#pragma once
// Display names along a path, and the online-disk test of a URL.

#include <QString>
#include <QStringList>
#include <QUrl>

namespace TNCoreUtils {

// The display name of each prefix of the path, in order: for "/a/b" those
// of "/", "/a" and "/a/b".
QStringList QFCPathDisplayNames(const QString &path);

// Whether the URL is on the online-disk service's host. There is no such
// service on this platform, so no URL is.
bool QFCURLIsOnIDisk(const QUrl &url);

} // namespace TNCoreUtils
