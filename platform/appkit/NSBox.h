#pragma once
// The application kit's box view on Qt's group box: a title that can be put
// in place or taken away, a frame, and subviews that follow the box's size
// by their autoresizing masks, as Mac views do.
//
// Frames are in Qt's coordinates (y grows downward). The masks keep the
// Mac's bits and meanings: the bottom margin (kViewMinYMargin) is the
// distance from the subview's bottom edge to the box's bottom edge, the
// top margin (kViewMaxYMargin) the distance from the box's top edge.

#include <QGroupBox>
#include <QList>
#include <QRect>

using NSAutoresizingMask = unsigned;
constexpr NSAutoresizingMask kViewNotSizable = 0;
constexpr NSAutoresizingMask kViewMinXMargin = 1;
constexpr NSAutoresizingMask kViewWidthSizable = 2;
constexpr NSAutoresizingMask kViewMaxXMargin = 4;
constexpr NSAutoresizingMask kViewMinYMargin = 8; // the bottom margin
constexpr NSAutoresizingMask kViewHeightSizable = 16;
constexpr NSAutoresizingMask kViewMaxYMargin = 32; // the top margin

class NSBox : public QGroupBox
{
    Q_OBJECT
public:
    enum TitlePosition { NoTitle = 0, AboveTop = 1, AtTop = 2, BelowTop = 3, AboveBottom = 4, AtBottom = 5,
        BelowBottom = 6 };

    explicit NSBox(const QString &title = {}, QWidget *parent = nullptr);

    // The title stays the box's own while it is not shown.
    QString boxTitle() const { return m_title; }
    void setBoxTitle(const QString &title);
    TitlePosition titlePosition() const { return m_titlePosition; }
    void setTitlePosition(TitlePosition position);

    QRect frame() const { return geometry(); }
    // Moves and resizes the box and lays out its subviews by their masks.
    void setFrame(const QRect &frame);

    // The box's direct child widgets, in order.
    QList<QWidget *> subviews() const;

    static NSAutoresizingMask autoresizingMask(const QWidget *view);
    static void setAutoresizingMask(QWidget *view, NSAutoresizingMask mask);

private:
    QString m_title;
    TitlePosition m_titlePosition = AtTop;
};
