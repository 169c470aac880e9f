#include "cloner/ClonePlacement.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int kAboveTop = 19; // how far above the window's top edge the screen is sought
constexpr int kStep = 21;
constexpr int kMargin = 42;

// Toward zero, like a C cast. A value beyond 32 bits (or NaN) gives the
// smallest integer, as the processor's conversion does, instead of the
// undefined behaviour of a cast.
qint32 truncate(float value)
{
    if (!(value >= -2147483648.0f && value < 2147483648.0f))
        return std::numeric_limits<qint32>::min();
    return qint32(value);
}

// The low 16 bits, taken as a signed value.
qint16 wrap16(qint32 value)
{
    return qint16(quint16(quint32(value)));
}

qint16 add16(qint16 value, qint32 delta)
{
    return wrap16(qint32(quint32(value) + quint32(delta)));
}

} // namespace

bool placeCopy(QDRect &bounds, const QList<NSScreen> &screens)
{
    if (screens.isEmpty())
        return false;

    const float mainTop = NSMaxY(screens.first().frame());
    NSRect all = NSZeroRect;
    for (const NSScreen &screen : screens)
        all = NSUnionRect(all, screen.frame());

    // The window's bottom edge in screen coordinates, worked out through the
    // union of all screens with the truncations and 16-bit steps of the Mac
    // build, so that a copy lands where it did there even on fractional or
    // very tall screen arrangements. With whole-number frames this is
    // mainTop - bottom.
    const qint16 a = wrap16(truncate(-((all.size.height + all.origin.y) - mainTop)));
    const qint16 b = wrap16(truncate(a + all.size.height));
    const float bottomY = float(b - bounds.bottom) + all.origin.y;
    const int height = (bounds.bottom - bounds.top) + kAboveTop;
    const NSPoint probe = NSMakePoint(bounds.left, bottomY + height);

    const auto holder = std::find_if(screens.cbegin(), screens.cend(),
        [&probe](const NSScreen &screen) { return NSPointInRect(probe, screen.visibleFrame()); });
    if (holder == screens.cend())
        return false;
    const NSRect visible = holder->visibleFrame();

    // Both tests are strict: a copy exactly on the margin still takes the step.
    // Truncation is symmetric about zero, so halving by -0.5 equals negating
    // the truncated half, without the overflow a negation could have.
    const qint32 dx = bounds.left + kStep > NSMaxX(visible) - kMargin ? truncate(visible.size.width * -0.5f) : kStep;
    const qint32 dy = NSMinY(visible) + kMargin > probe.y - kStep ? truncate(visible.size.height * -0.5f) : kStep;

    bounds.left = add16(bounds.left, dx);
    bounds.right = add16(bounds.right, dx);
    bounds.top = add16(bounds.top, dy);
    bounds.bottom = add16(bounds.bottom, dy);
    return true;
}
