#pragma once
// The test's hands on the desktop's Finder: open a window set up as asked,
// put an item in the toolbar and click it, and list the windows with their
// properties as the Finder itself reports them.

#include "platform/foundation/MacTypes.h"

#include <QList>
#include <QString>

#include <ostream>

struct FinderWindowInfo {
    QString target;
    FourCharCode view = 0;
    bool toolbarVisible = false;
    qint32 sidebarWidth = 0;
    QDRect bounds;

    friend bool operator==(const FinderWindowInfo &, const FinderWindowInfo &) = default;
};

void PrintTo(const FinderWindowInfo &window, std::ostream *out);

// Front to back; empty when the Finder does not answer.
QList<FinderWindowInfo> finderWindows(const ProcessSerialNumber &finder);

// A new window, then each property written to it; false when one was refused.
bool openFinderWindow(const ProcessSerialNumber &finder, const FinderWindowInfo &window);

bool addFinderToolbarItem(const ProcessSerialNumber &finder, const QString &path);
bool clickFinderToolbarItem(const ProcessSerialNumber &finder, const QString &name);
