#pragma once
// The Finder's toolbar items, kept in the "FXToolbarItems" preference of the
// "com.apple.finder" domain (platform/preferences/PreferenceEntries.h). File
// items and the Finder's own view buttons are shown; entries of any other
// shape are kept but not shown.

#include "desktop/contract/FinderControlEvents.h"

#include <QList>
#include <QString>

namespace finder {

using desktop::contract::ToolbarItem;

// The one item of the Finder's own: buttons for the four views.
inline const QString kViewItemIdentifier = QStringLiteral("view");

// The stored items as the toolbar shows them, after synchronising the
// domain; the default toolbar when nothing is stored.
QList<ToolbarItem> readToolbarItems();

// Appends a file item for path (as a file URL, type 15) and writes the
// preference; the default toolbar is written with it when nothing was
// stored. False, with the reason logged, when the preference cannot be
// written.
bool addToolbarItem(const QString &path);

} // namespace finder
