#include "desktop/testing/PrivateDesktopTest.h"

#include "platform/processes/ApplicationLaunch.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace desktop::testing {

namespace {

// The bus needs an application object for its run loop; tests have none.
void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "test";
    static char *argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

} // namespace

PrivateDesktopTest::PrivateDesktopTest(DesktopFinder finder)
    : m_startFinder(finder)
{
    ensureApplication();
}

PrivateDesktopTest::~PrivateDesktopTest()
{
    m_desktop.reset();
}

void PrivateDesktopTest::SetUp()
{
    ASSERT_TRUE(m_home.isValid());
    // Applications of a test desktop never need a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    m_desktop = PrivateDesktop::start(m_home.path());
    ASSERT_TRUE(m_desktop) << "no private desktop";
    if (m_startFinder == DesktopFinder::Started) {
        const std::optional<ProcessSerialNumber> finder = m_desktop->startFinder();
        ASSERT_TRUE(finder) << "no Finder";
        m_finder = *finder;
    }
}

void PrivateDesktopTest::TearDown()
{
    m_desktop.reset();
}

QString testApplication(const QString &name)
{
    return QStringLiteral(FRESTLE_TEST_APPS_DIR "/") + name + QStringLiteral(".app");
}

std::optional<ProcessSerialNumber> PrivateDesktopTest::launch(const QString &pathOrBundleIdentifier)
{
    const std::optional<platform::LaunchedApplication> launched =
        platform::launchApplication(pathOrBundleIdentifier, platform::LaunchInstance::New);
    if (!launched)
        return std::nullopt;
    return platform::waitForApplication(launched->pid, std::chrono::seconds(10));
}

bool PrivateDesktopTest::waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Check again after whatever the run loop has to do, at the latest
        // in 10 ms: conditions about other processes arrive without a signal.
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

} // namespace desktop::testing
