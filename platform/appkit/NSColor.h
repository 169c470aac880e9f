#pragma once
// The application kit's colours as Qt colours: the named colours our
// windows use, calibrated RGB colours, and the archived form of a colour
// that the user defaults hold.

#include <QByteArray>
#include <QColor>

#include <optional>

struct NSColor {
    static QColor blackColor() { return QColor::fromRgbF(0, 0, 0); }
    // A third of white, as the Mac's dark grey (Qt's Qt::darkGray is lighter).
    static QColor darkGrayColor() { return QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3); }
    // Components from 0 to 1, clamped; kept at Qt's 16-bit precision.
    static QColor colorWithCalibratedRed(double red, double green, double blue, double alpha);
};

namespace platform {

// The colour archived into a data block: a binary property list holding a
// dictionary of its colour space ("CalibratedRGB") and its "Red", "Green",
// "Blue" and "Alpha" components as reals, so a property list holds it and
// reading it back gives the same 16-bit components.
QByteArray archivedColor(const QColor &color);

// The colour of an archived data block; nullopt for data that is no
// archived colour (another shape, a component missing, outside 0 to 1).
std::optional<QColor> unarchivedColor(const QByteArray &data);

} // namespace platform
