#pragma once
// How Frestle Manager recognises a copy of Frestle in the login items and in
// the Finder's toolbar items: by the path an entry points to, whose last
// component must be the bundle's file name.

#include "platform/foundation/PropertyListValue.h"

#include <QString>

namespace manager {

inline const QString kFrestleBundleIdentifier = QStringLiteral("com.quillfen.frestle");
inline const QString kFrestleBundleName = QStringLiteral("Frestle.app");

// The last component as the Mac's string type gives it: trailing separators
// do not count.
QString lastPathComponent(const QString &path);

// A non-empty path whose last component is "Frestle.app" in any case.
bool isFrestlePath(const QString &path);

// The standardised "Path" of a login item; empty when the entry is not a
// record or has no string "Path".
QString autoLaunchEntryPath(const platform::PlistValue &entry);

// The standardised path of a toolbar item's "file-data" location (type 0: a
// file-system path, 15: a URL string); empty when the entry has none or is
// of another shape.
QString toolbarEntryPath(const platform::PlistValue &entry);

} // namespace manager
