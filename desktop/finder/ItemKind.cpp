/*
 * Sorts an item into a kind by testing for a link first, then for a directory, and leaving the
 * rest to the MIME database.
 */
#include "desktop/finder/ItemKind.h"

#include "platform/foundation/Bundle.h"

#include <QMimeDatabase>

namespace finder {

QString kindOfItem(const QFileInfo &item)
{
    // This test comes first because isDir follows links and would call a link to a folder
    // "Folder".
    if (item.isSymLink())
        return QStringLiteral("Alias");
    if (item.isDir()) {
        if (item.filePath() == QLatin1String("/"))
            return QStringLiteral("Volume");
        if (item.suffix().compare(QLatin1String("app"), Qt::CaseInsensitive) == 0
            && NSBundle::bundleWithPath(item.filePath()))
            return QStringLiteral("Application");
        return QStringLiteral("Folder");
    }
    const QMimeType type = QMimeDatabase().mimeTypeForFile(item);
    const QString comment = type.comment();
    if (comment.isEmpty() || type.isDefault())
        return QStringLiteral("Document");
    // Only the first letter is raised: "plain text document" becomes "Plain text document".
    return comment.at(0).toUpper() + comment.mid(1);
}

} // namespace finder
