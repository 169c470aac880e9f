#pragma once
// The test's hands on the desktop's Finder: open a window set up as asked,
// put an item in the toolbar and click it, and list the windows with their
// properties as the Finder itself reports them.

#include "desktop/contract/WindowProperties.h"

#include <QList>
#include <QString>

#include <ostream>

using desktop::contract::WindowProperties;

namespace desktop::contract {
void PrintTo(const WindowProperties &window, std::ostream *out);
}

// Front to back; empty when the Finder does not answer.
QList<WindowProperties> finderWindows(const ProcessSerialNumber &finder);

// A new window, then each property written to it; false when one was refused.
bool openFinderWindow(const ProcessSerialNumber &finder, const WindowProperties &window);

bool addFinderToolbarItem(const ProcessSerialNumber &finder, const QString &path);
bool clickFinderToolbarItem(const ProcessSerialNumber &finder, const QString &name);
