/*
 * Works from edges rather than sizes, so that rectangles combine and compare directly.
 */
#include "platform/application/NSGeometry.h"

#include <algorithm>

NSRect NSUnionRect(const NSRect &a, const NSRect &b)
{
    if (NSIsEmptyRect(a))
        return b;
    if (NSIsEmptyRect(b))
        return a;
    const CGFloat minX = std::min(NSMinX(a), NSMinX(b));
    const CGFloat minY = std::min(NSMinY(a), NSMinY(b));
    const CGFloat maxX = std::max(NSMaxX(a), NSMaxX(b));
    const CGFloat maxY = std::max(NSMaxY(a), NSMaxY(b));
    // Spans 0 to 10 and 5 to 20 give 0 to 20, a width of 20.
    return NSMakeRect(minX, minY, maxX - minX, maxY - minY);
}

bool NSPointInRect(const NSPoint &point, const NSRect &rect)
{
    return point.x >= NSMinX(rect) && point.x < NSMaxX(rect) && point.y >= NSMinY(rect)
        && point.y < NSMaxY(rect);
}
