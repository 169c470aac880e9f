#pragma once
// The kind the Finder names an item by, in its list view and its
// information windows: "Alias" for a link (never its target), "Volume" for
// the root folder, "Application" for an application bundle, "Folder", or a
// document's type as the MIME database describes it ("Document" when it
// knows none).

#include <QFileInfo>
#include <QString>

namespace finder {

QString kindOfItem(const QFileInfo &item);

} // namespace finder
