#pragma once
// The Finder's windows, front to back, and its toolbar items. Window 1 is the
// front one; a new window goes in front. A window the user closes leaves the
// list.

#include "desktop/contract/WindowProperties.h"
#include "desktop/finder/FinderWindow.h"

#include <QList>
#include <QPointer>

namespace finder {

class Finder
{
public:
    Finder();

    // A new window in front, on the home folder, cascaded from the last;
    // nullptr when the windows are at their bounds (kMaxFinderWindows,
    // kMaxFinderWindowsArea).
    FinderWindow *makeWindow();
    // Whether the windows stay within their area with the window at these
    // bounds (already cut down to a window's largest size).
    bool allowsBounds(const FinderWindow *window, const QDRect &bounds);
    // Counted from 1 (the front window); nullptr when there is none.
    FinderWindow *window(qsizetype index);
    QList<FinderWindow *> windows();
    // The front-most window on that folder; nullptr when none shows it.
    FinderWindow *windowOnFolder(const QString &folder);
    // Makes the window the front one (window 1) and raises it.
    void bringToFront(FinderWindow *window);

    // Reads the toolbar preference again and shows it in every window.
    void reloadToolbarItems();
    const QList<ToolbarItem> &toolbarItems() const { return m_toolbarItems; }

private:
    void open(const ToolbarItem &item);

    QList<QPointer<FinderWindow>> m_windows;
    QList<ToolbarItem> m_toolbarItems;
    int m_madeWindows = 0;
};

} // namespace finder
