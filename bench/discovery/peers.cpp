#include "peers.h"

#include "whole_process.h"

#include <QFile>
#include <QStandardPaths>

#include <cstdio>
#include <sys/stat.h>

namespace bench {

namespace {

std::optional<QString> installed(const QString &name, const char *package)
{
    QString program = QStandardPaths::findExecutable(name);
    if (program.isEmpty()) // updatedb lives in sbin, which an ordinary user's PATH may leave out
        program = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (program.isEmpty()) {
        std::printf("peer_missing %s (Debian package %s): run bench/discovery/install-peers.sh as root; "
                    "its figures are left out\n",
                    qPrintable(name), package);
        return std::nullopt;
    }
    return program;
}

} // namespace

Peers findPeers(const QString &tree, const QString &database)
{
    Peers peers;
    // plocate's own programs by name: "updatedb" and "locate" may be another
    // implementation's.
    if (const auto updatedb = installed(QStringLiteral("updatedb.plocate"), "plocate")) {
        // Nothing pruned (the system's configuration leaves out /tmp, tmpfs
        // and bind mounts), no visibility check (the database is the user's own).
        peers.updatedb = PeerCommand{*updatedb,
                                     {QStringLiteral("-U"), tree, QStringLiteral("-o"), database, QStringLiteral("-l"),
                                      QStringLiteral("0"), QStringLiteral("--prunepaths"), QString(),
                                      QStringLiteral("--prunenames"), QString(), QStringLiteral("--prunefs"), QString(),
                                      QStringLiteral("--prune-bind-mounts"), QStringLiteral("no")}};
    }
    if (const auto locate = installed(QStringLiteral("plocate"), "plocate")) {
        // A pattern without a wildcard matches any name that holds it (a
        // leading backslash does not change that); one with a wildcard must
        // match the whole name, so "[F]" makes the match exact.
        peers.locate = PeerCommand{*locate,
                                   {QStringLiteral("-d"), database, QStringLiteral("-b"), QStringLiteral("[F]restle.app")}};
    }
    if (const auto fd = installed(QStringLiteral("fdfind"), "fd-find")) {
        // -u: hidden entries and no ignore files; -s: the case as given; a
        // glob matches the whole name.
        peers.fd = PeerCommand{*fd,
                               {QStringLiteral("-u"), QStringLiteral("-s"), QStringLiteral("-t"), QStringLiteral("d"),
                                QStringLiteral("-g"), QStringLiteral("Frestle.app"), tree}};
    }
    std::fflush(stdout);
    return peers;
}

QSet<QString> locatedFolders(const QByteArray &output)
{
    QSet<QString> folders;
    for (const QString &path : lines(output)) {
        struct stat status;
        if (::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode))
            folders.insert(path);
    }
    return folders;
}

QSet<QString> fdFolders(const QByteArray &output)
{
    QSet<QString> folders;
    for (QString path : lines(output)) {
        if (path.endsWith(QLatin1Char('/')))
            path.chop(1);
        folders.insert(path);
    }
    return folders;
}

} // namespace bench
