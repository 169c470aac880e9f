#pragma once
// The application kit's named colours that our windows use, as Qt colours.

#include <QColor>

struct NSColor {
    static QColor blackColor() { return QColor::fromRgbF(0, 0, 0); }
    // A third of white, as the Mac's dark grey (Qt's Qt::darkGray is lighter).
    static QColor darkGrayColor() { return QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3); }
};
