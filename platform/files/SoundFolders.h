#pragma once
// Where alert sounds are installed on Linux: the "Sounds" folder of the
// user's Library (the Mac's place, kept for the user's own sounds) and the
// "sounds" folder of every freedesktop data folder ($XDG_DATA_HOME, then
// each of $XDG_DATA_DIRS), in that order, where freedesktop sound themes
// are looked up.

#include <QString>
#include <QStringList>

namespace platform {

// The sound folders that exist, standardised, each once.
QStringList soundFolders();

// The files below the folder at any depth, as paths relative to it, in no
// set order. A symbolic link is taken only when what it leads to stays
// inside the folder, so a link never brings in what lies outside; a folder
// reached twice is walked once. At most maxEntries entries are looked at.
QStringList filesBelowFolder(const QString &folder, qsizetype maxEntries = 100000);

} // namespace platform
