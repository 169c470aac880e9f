#pragma once
// Telling the Finder about items: moving them through its script, the
// update event that makes it look at an item again, and its information
// windows.

#include "platform/files/FSRef.h"

#include <QString>
#include <QVariantList>

#include <optional>

namespace TNUtils {

// Moves the item into the folder through the Finder's script; the POSIX
// path the Finder reports for it, nullopt when either path names nothing or
// the Finder refused (an item of that name there, another volume, ...).
std::optional<QString> tnMoveToFolder(const QString &path, const QString &folder);

// Sends the Finder the update event ("fupd") for the item, without waiting.
// True when the event was sent; false, sending nothing, for a reference
// that names no item.
bool tnUpdatePathInFinder(const FSRef &ref);
// The same for the path's item, a final link not followed; false without it.
bool tnUpdatePathInFinder(const QString &path);

// Opens the Finder's information window of every element that is an
// existing path (invalid elements, the null object, are skipped). False,
// running nothing, when none exists; otherwise true only when the Finder
// did open them (the script ran to its end).
bool tnShowFinderInfo(const QVariantList &paths);

} // namespace TNUtils
