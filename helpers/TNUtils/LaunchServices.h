#pragma once
// Launch Services' flags and display name of an item (the item itself: a
// final symbolic link is not followed). The flags are requested with the
// basic-flags-only option.

#include "platform/launch/ItemInfo.h"

#include <QString>
#include <QUrl>

namespace TNUtils {

// True when the flags (and, when displayName is given, the display name)
// were obtained. The flags are written first: when the display name cannot
// be had, the answer is false with the flags written and *displayName
// untouched. flags must not be null.
bool tnLSFlags(const QUrl &url, LSItemInfoFlags *flags, QString *displayName);

// tnLSFlags of the path's URL made with the given directory flag; false
// when no URL can be made.
bool tnLSFlagsOfPath(const QString &path, LSItemInfoFlags *flags, QString *displayName, bool isDirectory);

// tnLSFlags of TNUtils::tnURLOfPath(path); false when no URL can be made.
bool tnLSFlagsOfPath(const QString &path, LSItemInfoFlags *flags, QString *displayName);

bool tnLSFlagsOfPath(const QString &path, LSItemInfoFlags *flags);

} // namespace TNUtils
