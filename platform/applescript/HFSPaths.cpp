#include "platform/applescript/HFSPaths.h"

#include <QStringList>

namespace platform {

QString swapColonsAndSlashes(QString name)
{
    for (QChar &c : name) {
        if (c == u':')
            c = u'/';
        else if (c == u'/')
            c = u':';
    }
    return name;
}

QString hfsPathOfPosixPath(const QString &posixPath, bool isDirectory)
{
    // One pass, without a list of the components: a long text of many
    // short names would otherwise cost many times its own size.
    QString text = kStartupDiskName + u':';
    text.reserve(text.size() + posixPath.size() + 1);
    bool named = false;     // a component has been written
    bool separated = false; // a '/' came after it
    for (const QChar c : posixPath) {
        if (c == u'/') {
            separated = named;
            continue;
        }
        if (separated)
            text += u':';
        separated = false;
        text += c == u':' ? QChar(u'/') : c;
        named = true;
    }
    const bool folder = isDirectory || posixPath.endsWith(u'/');
    if (folder && named)
        text += u':';
    return text;
}

QString posixPathOfHFSPath(const QString &hfsPath)
{
    const qsizetype colon = hfsPath.indexOf(u':');
    if (colon < 0)
        return swapColonsAndSlashes(hfsPath);
    const QString disk = hfsPath.left(colon);
    QString path = disk.compare(kStartupDiskName, Qt::CaseInsensitive) == 0
        ? QStringLiteral("/")
        : QStringLiteral("/Volumes/") + swapColonsAndSlashes(disk) + u'/';
    path.reserve(path.size() + hfsPath.size() - colon - 1);
    // Everything after the disk: each ':' between names becomes a '/' and
    // each '/' inside a name a ':'; a final ':' is the trailing '/' of a
    // folder.
    path += swapColonsAndSlashes(hfsPath.mid(colon + 1));
    return path;
}

} // namespace platform
