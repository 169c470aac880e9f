/*
 * Grows a path one component at a time and looks up a display name for each prefix, and tests a
 * URL's host against the online disk's host, if there is one.
 */
#include "helpers/TNCoreUtils/PathsAndNames.h"

#include "helpers/TNUtils/PathsAndNames.h"
#include "platform/files/Volumes.h"

namespace TNCoreUtils {

QStringList QFCPathDisplayNames(const QString &path)
{
    QStringList names;
    QString prefix;
    if (path.startsWith(u'/')) {
        prefix = QStringLiteral("/");
        names.append(TNUtils::tnDisplayNameOfPath(prefix));
    }
    // Empty parts are skipped, so "/a//b/" gives the prefixes "/", "/a" and "/a/b".
    for (const QString &component : path.split(u'/', Qt::SkipEmptyParts)) {
        prefix = prefix.isEmpty() ? component : prefix.endsWith(u'/') ? prefix + component : prefix + u'/' + component;
        names.append(TNUtils::tnDisplayNameOfPath(prefix));
    }
    return names;
}

bool QFCURLIsOnIDisk(const QUrl &url)
{
    const std::optional<QString> host = platform::onlineDiskHost();
    return host && url.host() == *host;
}

} // namespace TNCoreUtils
