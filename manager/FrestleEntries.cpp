/*
 * Takes the last component of a path and compares it, ignoring case, with the bundle's file name.
 */
#include "manager/FrestleEntries.h"

namespace manager {

QString lastPathComponent(const QString &path)
{
    // "/A/b//" is cut to "/A/b" and gives "b"; stopping at one character keeps "/" whole.
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == QLatin1Char('/'))
        --end;
    const QString trimmed = path.left(end);
    return trimmed == QLatin1String("/") ? trimmed : trimmed.section(QLatin1Char('/'), -1);
}

bool isFrestlePath(const QString &path)
{
    return !path.isEmpty() && lastPathComponent(path).compare(kFrestleBundleName, Qt::CaseInsensitive) == 0;
}

} // namespace manager
