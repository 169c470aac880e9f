#pragma once
// Path standardisation as the Mac's string type does it, and the tilde
// abbreviation the other way. Purely lexical: nothing is read from disk but
// the user database for "~user".

#include <QString>

// "~" and "~user" at the start become the home folder; empty and "."
// components go; ".." removes the component before it in an absolute path
// (and stays in a relative one); a trailing separator goes ("/" stays "/").
QString stringByStandardizingPath(const QString &path);

// Only the leading "~" or "~user" is replaced; the rest is left as it is.
// A user that does not exist leaves the path unchanged.
QString stringByExpandingTildeInPath(const QString &path);

// The current user's home folder at the start of the path becomes "~".
QString stringByAbbreviatingWithTildeInPath(const QString &path);

// The current user's home folder: $HOME, else the user database.
QString NSHomeDirectory();
