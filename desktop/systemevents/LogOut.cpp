#include "desktop/systemevents/LogOut.h"

#include "platform/appleevents/AEEventHandlers.h"
#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/ScriptingRegistry.h"
#include "platform/bus/ApplicationRegistry.h"
#include "platform/bus/PrivateSession.h"
#include "platform/processes/Processes.h"
#include "platform/processes/QuitEvent.h"

#include <QCoreApplication>

#include <chrono>

namespace systemevents {

namespace {

using namespace std::chrono_literals;

// How long the applications have to go before the session ends anyway, as
// a log-out does not wait for ever on an application that does not quit.
constexpr auto kQuitPatience = 10s;
constexpr int kPollIntervalMs = 50;

} // namespace

LogOut::LogOut()
{
    m_poll.setInterval(kPollIntervalMs);
    QObject::connect(&m_poll, &QTimer::timeout, [this] { waitForApplications(); });
}

void LogOut::start()
{
    if (m_started)
        return;
    m_started = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [this] { quitApplications(); });
}

void LogOut::quitApplications()
{
    ProcessSerialNumber self;
    GetCurrentProcess(&self);
    for (const ProcessSerialNumber &psn : platform::runningApplications().value_or(QList<ProcessSerialNumber>())) {
        if (psn == self)
            continue;
        if (platform::sendQuitEvent(psn, platform::ReplyWait::NoReply) == noErr)
            m_quitting.append(psn);
    }
    m_deadline.setRemainingTime(kQuitPatience);
    m_poll.start();
    waitForApplications();
}

void LogOut::waitForApplications()
{
    const QList<ProcessSerialNumber> running = platform::runningApplications().value_or(QList<ProcessSerialNumber>());
    m_quitting.removeIf([&](const ProcessSerialNumber &psn) { return !running.contains(psn); });
    if (!m_quitting.isEmpty() && !m_deadline.hasExpired())
        return;
    m_poll.stop();
    endSession();
}

void LogOut::endSession()
{
    // Without a leader there is nobody to end the session; its owner will.
    QString ignored;
    platform::endPrivateSession(&ignored);
    QCoreApplication::quit();
}

void installLogOutHandler(LogOut &logOut)
{
    AEInstallEventHandler(kCoreEventClass, kAELogOut, [&logOut](const AppleEvent &, AppleEvent &) {
        logOut.start();
        return noErr;
    });
}

} // namespace systemevents
