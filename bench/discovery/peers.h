#pragma once
// The programs the index is compared with, run as whole processes on the
// same tree: plocate (its database built by updatedb, then asked by locate)
// and fd's walk. Installed for the benchmark only (install-peers.sh).

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace bench {

struct PeerCommand {
    QString program;
    QStringList arguments;
};

struct Peers {
    std::optional<PeerCommand> updatedb; // writes plocate's database of the tree, as the user running
    std::optional<PeerCommand> locate;   // the folders named exactly Frestle.app, from that database
    std::optional<PeerCommand> fd;       // the same by a walk: hidden folders included, no ignore files
};

// The peers installed; for each one missing, a "peer_missing" line says what
// to run, and its figures are left out.
Peers findPeers(const QString &tree, const QString &database);

// The paths locate printed that are folders (it also names files and
// symbolic links of that name).
QSet<QString> locatedFolders(const QByteArray &output);

// fd's paths, without the slash it puts after a folder's.
QSet<QString> fdFolders(const QByteArray &output);

} // namespace bench
