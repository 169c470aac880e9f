#pragma once
// How Frestle Manager recognises a copy of Frestle in the login items and in
// the Finder's toolbar items: by the path an entry points to
// (platform/preferences/PreferenceEntries.h), whose last component must be
// the bundle's file name.

#include <QString>

namespace manager {

inline const QString kFrestleBundleIdentifier = QStringLiteral("com.quillfen.frestle");
inline const QString kFrestleBundleName = QStringLiteral("Frestle.app");

// The last component as the Mac's string type gives it: trailing separators
// do not count.
QString lastPathComponent(const QString &path);

// A non-empty path whose last component is "Frestle.app" in any case.
bool isFrestlePath(const QString &path);

} // namespace manager
