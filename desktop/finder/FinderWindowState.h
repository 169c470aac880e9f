#pragma once
// What a Finder window is, as the Finder answers for it: the window's widgets
// show these values and never feed back into them, so a layout that lands a
// pixel off (a splitter handle) changes nothing the Finder answers.

#include "platform/foundation/MacTypes.h"

#include <QString>

namespace finder {

// The Finder's view enumeration.
constexpr FourCharCode kIconView = fourCharCode("icnv");
constexpr FourCharCode kListView = fourCharCode("lsvw");
constexpr FourCharCode kColumnView = fourCharCode("clvw");
constexpr FourCharCode kFlowView = fourCharCode("flvw");

bool isFinderView(FourCharCode view);

struct FinderWindowState {
    QString target; // the folder shown, a canonical absolute path
    FourCharCode view = kIconView;
    bool toolbarVisible = true;
    qint32 sidebarWidth = 160;
    QDRect bounds; // global, top left of the main screen, y down
};

} // namespace finder
