/*
 * Sets up a desktop around a private session, starts the programs that belong to it and takes it
 * down in a fixed order. The session is made first and wrapped only if that succeeded, so a
 * PrivateDesktop holds one from its construction on. The free functions take no PrivateDesktop:
 * they start things in the desktop the calling process has joined, so they belong after start and
 * before end.
 */
#include "desktop/session/PrivateDesktop.h"

#include "platform/appleevents/FinderRegistry.h"
#include "platform/application/ScreenConfiguration.h"
#include "platform/launch/ApplicationLaunch.h"
#include "platform/processes/QuitEvent.h"

#include "platform/processes/DetachedProcess.h"

#include <chrono>

namespace desktop {

using namespace std::chrono_literals;

std::unique_ptr<PrivateDesktop> PrivateDesktop::start(const QString &home, const QString &screens, QString *error)
{
    std::unique_ptr<platform::PrivateSession> session = platform::PrivateSession::start(home, error);
    if (!session)
        return nullptr;
    if (!screens.isEmpty())
        session->setEnvironment(platform::kScreensVariable, screens);
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<PrivateDesktop>(new PrivateDesktop(std::move(session)));
}

PrivateDesktop::PrivateDesktop(std::unique_ptr<platform::PrivateSession> session)
    : m_session(std::move(session))
{
}

bool PrivateDesktop::startAccessibilityBus(QString *error)
{
    m_accessibilityBus = platform::AccessibilityBus::start(*m_session, error);
    return m_accessibilityBus != nullptr;
}

PrivateDesktop::~PrivateDesktop()
{
    end();
}

void PrivateDesktop::end()
{
    // Once only: afterwards the caller is back in the desktop it came from,
    // whose applications are not this desktop's to quit.
    if (m_ended)
        return;
    // Set before the work, so the destructor's call after an explicit end returns at once.
    m_ended = true;
    // Politely first, as the desktop's log-out does; then by force.
    platform::quitEveryApplication();
    // Goes before the session it was started from; when no accessibility bus was started the reset
    // does nothing.
    m_accessibilityBus.reset();
    m_session->end(1s);
}

std::optional<ProcessSerialNumber> startFinder(QString *error)
{
    const platform::LaunchOutcome launched =
        platform::launchApplication(kFinderBundleIdentifier, platform::LaunchInstance::ReuseRunning);
    if (!launched.application) {
        *error = launched.error;
        return std::nullopt;
    }
    // A launch that worked only gives a process; the serial number comes once it has joined the
    // desktop, for which it has 30 seconds.
    const std::optional<ProcessSerialNumber> finder = platform::waitForApplication(launched.application->pid, 30s);
    if (!finder)
        *error = QStringLiteral("the Finder did not join the desktop");
    return finder;
}

bool startLoginWindow(QString *error)
{
    const platform::LaunchOutcome launched =
        platform::launchApplication(kLoginWindowBundleIdentifier, platform::LaunchInstance::ReuseRunning);
    if (!launched.application)
        *error = launched.error;
    return launched.application.has_value();
}

bool startMetadataService(QString *error)
{
    // Detached, as the desktop's own daemons are; the session ends it with
    // everything else started inside it.
    platform::DetachedStart start;
    start.program = QStringLiteral(FRESTLE_METADATA_SERVICE);
    // A copy of the caller's environment as it is now, so variables set later do not reach the
    // service.
    start.environment = QProcessEnvironment::systemEnvironment();
    start.standardErrorDescriptor = platform::sessionErrorDescriptor();
    if (!start.standardErrorDescriptor)
        start.standardErrorFile = QStringLiteral("/dev/null");
    QString reason;
    if (!platform::startDetachedProcess(start, &reason)) {
        *error = QStringLiteral("cannot start the metadata service: ") + reason;
        return false;
    }
    return true;
}

} // namespace desktop
