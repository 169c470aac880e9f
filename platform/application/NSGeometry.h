#pragma once
// Points, sizes and rectangles in the Mac's global screen coordinates (origin
// at the bottom left of the main screen, y growing upward). The fields are
// 32-bit floats: window placement must round exactly as it does on the Mac.

using CGFloat = float;

struct NSPoint {
    CGFloat x = 0;
    CGFloat y = 0;

    friend bool operator==(const NSPoint &, const NSPoint &) = default;
};

struct NSSize {
    CGFloat width = 0;
    CGFloat height = 0;

    friend bool operator==(const NSSize &, const NSSize &) = default;
};

struct NSRect {
    NSPoint origin;
    NSSize size;

    friend bool operator==(const NSRect &, const NSRect &) = default;
};

inline constexpr NSRect NSZeroRect{};

constexpr NSPoint NSMakePoint(CGFloat x, CGFloat y)
{
    return {x, y};
}

constexpr NSRect NSMakeRect(CGFloat x, CGFloat y, CGFloat width, CGFloat height)
{
    return {{x, y}, {width, height}};
}

constexpr CGFloat NSMinX(const NSRect &rect)
{
    return rect.origin.x;
}

constexpr CGFloat NSMaxX(const NSRect &rect)
{
    return rect.origin.x + rect.size.width;
}

constexpr CGFloat NSMinY(const NSRect &rect)
{
    return rect.origin.y;
}

constexpr CGFloat NSMaxY(const NSRect &rect)
{
    return rect.origin.y + rect.size.height;
}

// A rectangle whose width or height is 0 or less covers no point.
constexpr bool NSIsEmptyRect(const NSRect &rect)
{
    return !(rect.size.width > 0 && rect.size.height > 0);
}

// The smallest rectangle enclosing both; an empty one of the two is ignored
// (when both are empty, the second is the answer).
NSRect NSUnionRect(const NSRect &a, const NSRect &b);

// Inside means minX <= x < maxX and minY <= y < maxY: the top and right edges
// belong to the next rectangle over.
bool NSPointInRect(const NSPoint &point, const NSRect &rect);
