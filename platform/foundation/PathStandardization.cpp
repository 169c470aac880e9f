/*
 * Rewrites paths as text: expands a leading tilde, drops redundant components, and shortens the
 * home folder back to a tilde. Standardizing expands first, then splits and rejoins the
 * components. Expansion and abbreviation both take the current user's home from NSHomeDirectory,
 * so they agree on its spelling; a named user is looked up in the user database instead.
 */
#include "platform/foundation/PathStandardization.h"

#include <QStringList>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace {
QString homeOfUser(const QString &user)
{
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd *found = nullptr;
    const QByteArray name = user.toLocal8Bit();
    if (getpwnam_r(name.constData(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    return QString::fromLocal8Bit(found->pw_dir);
}

QString homeOfCurrentUser()
{
    const QByteArray home = qgetenv("HOME");
    if (!home.isEmpty())
        return QString::fromLocal8Bit(home);
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd *found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return QStringLiteral("/");
    return QString::fromLocal8Bit(found->pw_dir);
}
} // namespace

QString NSHomeDirectory()
{
    QString home = homeOfCurrentUser();
    // Abbreviation compares against home plus a separator, so trailing ones must go; the size test
    // keeps "/" whole.
    while (home.size() > 1 && home.endsWith(u'/'))
        home.chop(1);
    return home;
}

QString stringByExpandingTildeInPath(const QString &path)
{
    if (!path.startsWith(u'~'))
        return path;
    const qsizetype slash = path.indexOf(u'/');
    // For "~bob/docs" the slash is at 4, so three characters, "bob", are taken; without a slash,
    // -1 takes the rest.
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    const QString home = user.isEmpty() ? NSHomeDirectory() : homeOfUser(user);
    if (home.isEmpty())
        return path;
    return slash < 0 ? home : home + path.mid(slash);
}

QString stringByStandardizingPath(const QString &path)
{
    const QString expanded = stringByExpandingTildeInPath(path);
    if (expanded.isEmpty())
        return expanded;
    const bool absolute = expanded.startsWith(u'/');
    QStringList kept;
    for (const QString &component : expanded.split(u'/', Qt::SkipEmptyParts)) {
        if (component == u".")
            continue;
        if (component == u".." && absolute) {
            // At the root there is nothing to remove, so "/../a" becomes "/a".
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept.append(component);
    }
    const QString joined = kept.join(u'/');
    return absolute ? u'/' + joined : joined;
}

QString stringByAbbreviatingWithTildeInPath(const QString &path)
{
    const QString home = NSHomeDirectory();
    if (home == u"/" || home.isEmpty())
        return path;
    if (path == home)
        return QStringLiteral("~");
    // The added separator keeps a home of "/home/al" from matching "/home/alice".
    if (path.startsWith(home + u'/'))
        return u'~' + path.mid(home.size());
    return path;
}
