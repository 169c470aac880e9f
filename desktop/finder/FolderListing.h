#pragma once
// What a Finder window lists of its folder: one row per item, folders first,
// with the columns of the list view (Name, Date Modified, Size, Kind). Each
// row shows the workspace's icon of its item: an application its bundle's
// own icon, a document the icon theme's icon for its type.

#include <QString>
#include <QStringList>

class QStandardItemModel;

namespace finder {

// The list view's column headers, in order.
QStringList folderColumns();

// Fills folder with the items of the folder at path (the rows that were
// there before go); an unreadable or missing folder lists nothing.
void listFolder(QStandardItemModel &folder, const QString &path);

} // namespace finder
