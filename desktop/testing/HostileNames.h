#pragma once
// File names that break careless code, for the tests that take them through
// the desktop's programs, and the view of a folder that shows whether
// anything else was touched.

#include <QString>
#include <QStringList>

namespace desktop::testing {

// Names whose bytes are each a trap for someone (a shell, a URL, a script, a
// command line, the Mac's ":" separator, a file system's 255 bytes), then
// count random mixes of such letters, the same ones on every run. Every name
// is at most 255 bytes long and makes a valid file name.
QStringList hostileNames(int randomCount = 8);

// Every entry under the folder, "d PATH" or "f PATH", sorted: what "nothing
// else changed" compares.
QStringList tree(const QString &folder);

} // namespace desktop::testing
