// A window whose geometry the application keeps: the window system's moves
// and resizes are reported, its answers to the application's own requests
// are not, even late or with another size. A change made on the window's
// handle stands for the window system's: an answer to a request, or a move
// the user makes through the window manager.
#include "platform/appkit/WindowSystemGeometry.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

using platform::WindowSystemGeometry;

QApplication &application()
{
    static int argc = 1;
    static char name[] = "platform_window_geometry_tests";
    static char *argv[] = {name, nullptr};
    static QApplication *app = new QApplication(argc, argv);
    return *app;
}

// Delivers what the window system said, then the look at the window that
// follows it: the offscreen platform queues its reports at once.
void settle()
{
    for (int pass = 0; pass < 3; ++pass)
        QApplication::processEvents();
}

class WindowSystemGeometryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        application();
        m_window = std::make_unique<QWidget>();
        m_window->setMinimumSize(120, 80);
        m_geometry = new WindowSystemGeometry(m_window.get(), [this](const QRect &geometry) { m_reported.append(geometry); });
        m_geometry->setGeometry(QRect(100, 100, 400, 300));
        m_window->show();
        settle();
    }

    std::unique_ptr<QWidget> m_window;
    WindowSystemGeometry *m_geometry = nullptr; // the window's
    QList<QRect> m_reported;
};

TEST_F(WindowSystemGeometryTest, TheApplicationsOwnRequestsAreNotReportedEvenLateOrResized)
{
    QWindow *handle = m_window->windowHandle();
    // Two requests in a row, answered after the second: the first answer
    // shows the window where it no longer should be, for a moment.
    const QRect first(150, 120, 400, 300);
    const QRect second(200, 140, 500, 320);
    m_geometry->setGeometry(first);
    m_geometry->setGeometry(second);
    handle->setGeometry(first);
    settle();
    handle->setGeometry(second);
    settle();
    // Smaller than the window's least size: a window manager answers with
    // the least size it was told of, at the place asked for.
    m_geometry->setGeometry(QRect(220, 160, 50, 40));
    handle->setGeometry(QRect(220, 160, 144, 90));
    settle();
    EXPECT_EQ(m_reported, QList<QRect>());
    EXPECT_EQ(m_window->geometry(), QRect(220, 160, 144, 90));
}

TEST_F(WindowSystemGeometryTest, MovesAndResizesByTheWindowSystemAreReportedOnceEach)
{
    const struct {
        const char *what;
        QRect geometry;
    } changes[] = {
        {"moved", QRect(300, 200, 400, 300)},
        {"resized in place", QRect(300, 200, 450, 350)},
        {"moved and resized at once", QRect(40, 60, 420, 310)},
        // Back where the application last asked for it: the answer to that
        // request came long ago.
        {"moved back", QRect(100, 100, 400, 300)},
    };
    for (const auto &[what, geometry] : changes) {
        SCOPED_TRACE(what);
        m_reported.clear();
        m_window->windowHandle()->setGeometry(geometry);
        settle();
        EXPECT_EQ(m_reported, QList<QRect>{geometry});
    }
    // The application's own request afterwards is its own again.
    m_reported.clear();
    m_geometry->setGeometry(QRect(500, 400, 300, 200));
    settle();
    EXPECT_EQ(m_reported, QList<QRect>());
}

} // namespace
