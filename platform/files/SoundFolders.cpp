/*
 * Finds the folders that may hold alert sounds and lists the files below a given folder. The first
 * part builds candidate paths from the home folder and the environment and keeps those that are
 * folders, in order of preference. The second part walks a folder breadth first with a queue,
 * follows links that stay below it, and stops at a limit on the entries looked at.
 */
#include "platform/files/SoundFolders.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

namespace platform {

namespace {

QStringList dataFolders()
{
    QStringList folders;
    const QString home = QDir::homePath();
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // Absolute ones only, as the base-directory rules ask; Qt would call a
    // name that starts with ":" (one of its resources) absolute too.
    if (!dataHome.startsWith(u'/'))
        dataHome = home + QStringLiteral("/.local/share");
    folders.append(dataHome);
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString &folder : dataDirs.split(u':', Qt::SkipEmptyParts)) {
        if (folder.startsWith(u'/'))
            folders.append(folder);
    }
    return folders;
}

// The added slash keeps "/a/Sounds2" from counting as inside "/a/Sounds"; a folder that ends in
// one, such as "/", gets no second.
bool isInside(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder.endsWith(u'/') ? folder : folder + u'/');
}

} // namespace

QStringList soundFolders()
{
    QStringList candidates{QDir::homePath() + QStringLiteral("/Library/Sounds")};
    for (const QString &data : dataFolders())
        candidates.append(data + QStringLiteral("/sounds"));
    QStringList folders;
    for (const QString &candidate : candidates) {
        const QFileInfo info(candidate);
        if (!info.isDir())
            continue;
        const QString clean = QDir::cleanPath(info.absoluteFilePath());
        if (!folders.contains(clean))
            folders.append(clean);
    }
    return folders;
}

QStringList filesBelowFolder(const QString &folder, qsizetype maxEntries)
{
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        return {};
    QStringList files;
    // Holds where links lead, so a link back to the root is not walked again, which would go on
    // until the limit.
    QSet<QString> walked{root};
    QStringList pending{root};
    qsizetype looked = 0;
    while (!pending.isEmpty() && looked < maxEntries) {
        const QString current = pending.takeFirst();
        QDirIterator it(current, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        // Folders and skipped links count too, and reaching the limit returns what was found so
        // far.
        while (it.hasNext() && looked < maxEntries) {
            it.next();
            ++looked;
            const QFileInfo entry = it.fileInfo();
            QString target = entry.absoluteFilePath();
            if (entry.isSymLink()) {
                target = entry.canonicalFilePath();
                if (target.isEmpty() || !isInside(target, root))
                    continue;
            }
            // The name under which the entry was reached, below the root.
            const QString relative = QDir(root).relativeFilePath(entry.absoluteFilePath());
            const QFileInfo resolved(target);
            if (resolved.isDir()) {
                if (!walked.contains(target)) {
                    walked.insert(target);
                    // Queued under the name it was reached by: files behind a link "b" to "a" are
                    // listed as "b/...".
                    pending.append(entry.absoluteFilePath());
                }
            } else if (resolved.isFile()) {
                files.append(relative);
            }
        }
    }
    return files;
}

} // namespace platform
