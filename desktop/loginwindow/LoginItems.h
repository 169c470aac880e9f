#pragma once
// The login window's part of a desktop's start: it opens the applications
// listed in the user's login items ("AutoLaunchedApplicationDictionary" of
// the domain "loginwindow"), in list order.

#include <QStringList>

namespace loginwindow {

// The paths of the login items as stored, standardised; entries of the wrong
// shape or without a path are left out.
QStringList loginItemPaths();

// Opens each login item (one that runs already is left as it is), logging
// each that could not be opened; the paths that could not be opened.
QStringList openLoginItems();

} // namespace loginwindow
