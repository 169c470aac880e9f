/*
 * Makes calibrated colours from floating-point components and converts colours to and from a small
 * binary property list. archivedColor writes the colour space name and four reals, and
 * unarchivedColor accepts just that shape, so the two must agree on the keys and on the scale of
 * 65535.
 */
#include "platform/appkit/NSColor.h"

#include "platform/foundation/PropertyList.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kColorSpaceKey = QStringLiteral("ColorSpace");
const QString kCalibratedRGB = QStringLiteral("CalibratedRGB");
const QString kComponentKeys[] = {QStringLiteral("Red"), QStringLiteral("Green"), QStringLiteral("Blue"),
    QStringLiteral("Alpha")};

double clamped(double component)
{
    // std::clamp would let NaN through, so NaN and the infinities become 0 first.
    return std::isfinite(component) ? std::clamp(component, 0.0, 1.0) : 0.0;
}

} // namespace

QColor NSColor::colorWithCalibratedRed(double red, double green, double blue, double alpha)
{
    return QColor::fromRgbF(float(clamped(red)), float(clamped(green)), float(clamped(blue)), float(clamped(alpha)));
}

namespace platform {

QByteArray archivedColor(const QColor &color)
{
    // A colour may be held in another model, such as HSV; the components below need RGB.
    const QColor rgb = color.toRgb();
    auto dictionary = PlistDictionary::create();
    dictionary->set(kColorSpaceKey, PlistValue::fromString(kCalibratedRGB));
    // The 16-bit components, exactly: a component of n reads back as n.
    const QRgba64 rgba = rgb.rgba64();
    const int components[] = {rgba.red(), rgba.green(), rgba.blue(), rgba.alpha()};
    for (int i = 0; i < 4; ++i)
        dictionary->set(kComponentKeys[i], PlistValue::fromReal(components[i] / 65535.0));
    return writePropertyList(*dictionary, PlistFormat::Binary).bytes;
}

std::optional<QColor> unarchivedColor(const QByteArray &data)
{
    // An archived colour is one flat dictionary of five short entries, so tight limits refuse
    // larger data early.
    PlistLimits limits;
    limits.maxBytes = 4096;
    limits.maxDepth = 2;
    limits.maxObjects = 64;
    const PlistReadResult read = readPropertyList(data, {PlistMutability::Immutable, limits});
    const auto dictionary = read ? read.value->asDictionary() : nullptr;
    if (!dictionary || dictionary->stringForKey(kColorSpaceKey) != kCalibratedRGB)
        return std::nullopt;
    quint16 components[4];
    for (int i = 0; i < 4; ++i) {
        const PlistRef value = dictionary->value(kComponentKeys[i]);
        const std::optional<double> number = value ? value->asNumber() : std::nullopt;
        // Written as a negated range test so that NaN fails it too.
        if (!number || !(*number >= 0.0 && *number <= 1.0))
            return std::nullopt;
        // Dividing by 65535 and multiplying back can land just below the whole number, and
        // truncation would then lose one; rounding restores it.
        components[i] = quint16(std::lround(*number * 65535.0));
    }
    return QColor(QRgba64::fromRgba64(components[0], components[1], components[2], components[3]));
}

} // namespace platform
