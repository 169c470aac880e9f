#include "platform/testing/PrivateSessionTest.h"

#include "platform/launch/ApplicationLaunch.h"
#include "platform/processes/QuitEvent.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace platform::testing {

void ensureCoreApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "test";
    static char *argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

QString testApplication(const QString &name)
{
    return QStringLiteral(FRESTLE_TEST_APPS_DIR "/") + name + QStringLiteral(".app");
}

std::optional<ProcessSerialNumber> launchAndWait(const QString &pathOrBundleIdentifier)
{
    const LaunchOutcome launched = launchApplication(pathOrBundleIdentifier, LaunchInstance::New);
    if (!launched.application)
        return std::nullopt;
    return waitForApplication(launched.application->pid, std::chrono::seconds(10));
}

bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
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

PrivateSessionTest::PrivateSessionTest()
{
    ensureCoreApplication();
}

PrivateSessionTest::~PrivateSessionTest()
{
    TearDown();
}

void PrivateSessionTest::SetUp()
{
    ASSERT_TRUE(m_home.isValid());
    // Applications of a test session never need a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QString error;
    m_session = PrivateSession::start(m_home.path(), &error);
    ASSERT_TRUE(m_session) << "no private session: " << error.toStdString();
}

void PrivateSessionTest::TearDown()
{
    if (!m_session)
        return;
    // Politely first, as a log-out does; then by force.
    quitEveryApplication();
    m_session->end(std::chrono::seconds(1));
    m_session.reset();
}

} // namespace platform::testing
