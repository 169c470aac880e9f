#pragma once
// The Finder's toolbar items, kept in the "FXToolbarItems" preference of the
// "com.apple.finder" domain: an array of records in the toolbar's order. An
// item that stands for a file has "file-data" = {"_CFURLString": location,
// "_CFURLStringType": 0 for a path or 15 for a URL}; the Finder's own items
// have "item-id" instead. Entries of any other shape are kept but not shown.

#include <QList>
#include <QString>

namespace finder {

inline const QString kFinderDomain = QStringLiteral("com.apple.finder");
inline const QString kToolbarItemsKey = QStringLiteral("FXToolbarItems");

// The one item of the Finder's own: buttons for the four views.
inline const QString kViewItemIdentifier = QStringLiteral("view");

struct ToolbarItem {
    QString identifier; // an item of the Finder's own; empty for a file item
    QString path;       // the file a file item stands for, standardised
    QString name;       // what the toolbar shows

    friend bool operator==(const ToolbarItem &, const ToolbarItem &) = default;
};

// The stored items as the toolbar shows them, after synchronising the
// domain; the default toolbar when nothing is stored.
QList<ToolbarItem> readToolbarItems();

// Appends a file item for path (as a file URL, type 15) and writes the
// preference; the default toolbar is written with it when nothing was
// stored. False, with the reason logged, when the preference cannot be
// written.
bool addToolbarItem(const QString &path);

} // namespace finder
