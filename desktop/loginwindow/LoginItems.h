#pragma once
// The login window's part of a desktop's start: it opens the applications
// listed in the user's login items ("AutoLaunchedApplicationDictionary" of
// the domain "loginwindow"), in list order.

#include <QStringList>

namespace desktop {

inline const QString kLoginWindowBundleIdentifier = QStringLiteral("com.apple.loginwindow");

// The paths of the login items as stored, tilde expanded; entries of the
// wrong shape or without a path are left out.
QStringList loginItemPaths();

// Starts the login window application of the current desktop; false, with
// a log line, when it could not be started.
bool startLoginWindow();

// Opens each login item (one that runs already is left as it is); the paths
// that could not be opened.
QStringList openLoginItems();

} // namespace desktop
