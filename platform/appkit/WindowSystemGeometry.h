#pragma once
// A top-level window whose place and size an application keeps as its own
// state, while the window system may change them too: the user drags or
// resizes the window's frame, a window manager places it. The application
// sets the geometry through here and hears of the changes it did not ask
// for, and only of those: the window system's answers to its own requests,
// even late ones that arrive after a newer request, and with another size
// than asked, are not reported.

#include <QList>
#include <QObject>
#include <QRect>
#include <QTimer>

#include <functional>

class QWidget;

namespace platform {

class WindowSystemGeometry : public QObject
{
public:
    // Geometries are the window's inside, without the frame a window
    // manager adds, in global coordinates (QWidget::geometry()). The watch
    // ends with the window.
    using ChangeHandler = std::function<void(const QRect &geometry)>;
    WindowSystemGeometry(QWidget *window, ChangeHandler changedByWindowSystem);

    // Asks for the geometry, as QWidget::setGeometry() does.
    void setGeometry(const QRect &geometry);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void look();

    QWidget *m_window;
    QTimer m_look;
    ChangeHandler m_changed;
    // What was asked and may still be answered, oldest first.
    QList<QRect> m_requested;
};

} // namespace platform
