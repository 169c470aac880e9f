/*
 * Keeps a title that can be hidden without being lost, and lays out child widgets when the box
 * changes size. setFrame splits each axis of a child into margin, size and margin, and share
 * spreads the change in the box's size over the parts that the child's mask marks as flexible. The
 * mask is stored as a dynamic property on the child, so a plain QWidget can be a subview. Calling
 * setGeometry directly skips this layout.
 */
#include "platform/appkit/NSBox.h"

#include <QVariant>

namespace {

const char kMaskProperty[] = "autoresizingMask";

// Shares the change of one dimension among its flexible parts in
// proportion to their sizes (evenly when they are all zero), as the Mac
// does; what rounding leaves goes to the last flexible part.
void share(int change, bool flexible[3], int parts[3])
{
    int count = 0, total = 0;
    for (int i = 0; i < 3; ++i) {
        if (flexible[i]) {
            ++count;
            total += parts[i];
        }
    }
    if (count == 0 || change == 0)
        return;
    int given = 0, last = -1;
    for (int i = 0; i < 3; ++i) {
        if (!flexible[i])
            continue;
        // The product is taken in 64 bits so that it cannot overflow an int. A change of 10 over
        // sizes 20 and 30 gives 4 and 6.
        const int part = total > 0 ? int(qint64(change) * parts[i] / total) : change / count;
        parts[i] += part;
        given += part;
        last = i;
    }
    // Three empty flexible parts sharing 10 get 3 each, and the last one takes the remaining 1, so
    // the parts always add up to the new length.
    parts[last] += change - given;
}

} // namespace

NSBox::NSBox(const QString &title, QWidget *parent) : QGroupBox(title, parent), m_title(title) {}

void NSBox::setBoxTitle(const QString &title)
{
    m_title = title;
    if (m_titlePosition != NoTitle)
        setTitle(title);
}

void NSBox::setTitlePosition(TitlePosition position)
{
    m_titlePosition = position;
    setTitle(position == NoTitle ? QString() : m_title);
    setAlignment(Qt::AlignLeft);
}

void NSBox::setFrame(const QRect &frame)
{
    const QSize old = geometry().size();
    const int dw = frame.width() - old.width();
    const int dh = frame.height() - old.height();
    setGeometry(frame);
    // Child geometry is relative to the box, so a mere move needs no layout.
    if (dw == 0 && dh == 0)
        return;
    for (QWidget *view : subviews()) {
        const NSAutoresizingMask mask = autoresizingMask(view);
        const QRect r = view->geometry();
        bool horizontal[3] = {bool(mask & kViewMinXMargin), bool(mask & kViewWidthSizable),
            bool(mask & kViewMaxXMargin)};
        int xs[3] = {r.x(), r.width(), old.width() - r.x() - r.width()};
        share(dw, horizontal, xs);
        // Top to bottom in Qt's coordinates: the top margin, the height, the
        // bottom margin.
        bool vertical[3] = {bool(mask & kViewMaxYMargin), bool(mask & kViewHeightSizable),
            bool(mask & kViewMinYMargin)};
        int ys[3] = {r.y(), r.height(), old.height() - r.y() - r.height()};
        share(dh, vertical, ys);
        // Shrinking can push a size below zero, which is cut to zero here.
        view->setGeometry(xs[0], ys[0], qMax(0, xs[1]), qMax(0, ys[1]));
    }
}

QList<QWidget *> NSBox::subviews() const
{
    return findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
}

NSAutoresizingMask NSBox::autoresizingMask(const QWidget *view)
{
    // A child without the property gives an invalid variant, which reads as 0, the same as
    // kViewNotSizable.
    return view ? view->property(kMaskProperty).toUInt() : kViewNotSizable;
}

void NSBox::setAutoresizingMask(QWidget *view, NSAutoresizingMask mask)
{
    // 63 is the sum of the six mask bits, 1 to 32; higher bits are dropped.
    if (view)
        view->setProperty(kMaskProperty, mask & 63u);
}
