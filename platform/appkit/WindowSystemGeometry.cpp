#include "platform/appkit/WindowSystemGeometry.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace platform {

namespace {

// Requests the window system has not answered yet are let go of beyond
// this many.
constexpr qsizetype kMaxRequested = 16;

} // namespace

WindowSystemGeometry::WindowSystemGeometry(QWidget *window, ChangeHandler changedByWindowSystem)
    : QObject(window)
    , m_window(window)
    , m_changed(std::move(changedByWindowSystem))
{
    // A change of place and size comes as two events, the first showing a
    // geometry halfway (the new size at the old place): the geometry is
    // looked at once both have arrived.
    m_look.setSingleShot(true);
    m_look.setInterval(0);
    connect(&m_look, &QTimer::timeout, this, &WindowSystemGeometry::look);
    window->installEventFilter(this);
}

void WindowSystemGeometry::setGeometry(const QRect &geometry)
{
    const QRect before = m_window->geometry();
    m_window->setGeometry(geometry);
    // What the widget took, within its minimum and maximum size. A request
    // that changes nothing goes nowhere, and no answer comes.
    const QRect taken = m_window->geometry();
    if (taken == before)
        return;
    m_requested.append(taken);
    if (m_requested.size() > kMaxRequested)
        m_requested.removeFirst();
}

bool WindowSystemGeometry::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Changes the window system reports arrive as spontaneous events; the
    // widget's own, of a setGeometry() call, do not.
    if (watched == m_window && (type == QEvent::Move || type == QEvent::Resize) && event->spontaneous())
        m_look.start();
    return false;
}

void WindowSystemGeometry::look()
{
    if (!m_window->isVisible())
        return;
    const QRect geometry = m_window->geometry();
    // An answer to a request of ours is at the place asked for; its size may
    // differ, as a window manager keeps to the least size the window's
    // layout sets, which the widget may not have known when asked. Requests
    // before it are answered too.
    const auto answer = std::find_if(m_requested.cbegin(), m_requested.cend(),
                                     [&geometry](const QRect &requested) { return requested.topLeft() == geometry.topLeft(); });
    if (answer != m_requested.cend()) {
        m_requested.erase(m_requested.cbegin(), answer + 1);
        return;
    }
    // The window system has gone its own way. Requests it never answered
    // (one made while the window was not shown, on a platform that does not
    // answer the showing) must not pass for answers later; one it answers
    // after all moves the window, which is then reported as it is.
    m_requested.clear();
    m_changed(geometry);
}

} // namespace platform
