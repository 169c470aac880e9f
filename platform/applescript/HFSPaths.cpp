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
    const QStringList components = posixPath.split(u'/', Qt::SkipEmptyParts);
    QString text = kStartupDiskName + u':';
    for (qsizetype i = 0; i < components.size(); ++i) {
        if (i > 0)
            text += u':';
        text += swapColonsAndSlashes(components[i]);
    }
    const bool folder = isDirectory || posixPath.endsWith(u'/');
    if (folder && !components.isEmpty())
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
    // Everything after the disk, name by name; a final ':' leaves an empty
    // last name, which is the trailing '/' of a folder.
    const QStringList names = hfsPath.mid(colon + 1).split(u':');
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (i > 0)
            path += u'/';
        path += swapColonsAndSlashes(names[i]);
    }
    return path;
}

} // namespace platform
