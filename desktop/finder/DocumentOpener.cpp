/*
 * Hands documents to an application, launching it first when it is not running. A running one gets
 * them at once; for a launched one they wait in a list until its process shows up among the
 * running applications. A timer looks through that list and stops when it is empty. Entries are
 * matched by process id, and dropped when the process ends or its time runs out.
 */
#include "desktop/finder/DocumentOpener.h"

#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/AESend.h"
#include "platform/appleevents/DescriptorValues.h"
#include "platform/appleevents/FileURLDescriptors.h"
#include "platform/appleevents/ScriptingRegistry.h"
#include "platform/bus/ApplicationRegistry.h"
#include "platform/foundation/SystemLog.h"
#include "platform/launch/ApplicationLaunch.h"
#include "platform/processes/ProcessInformation.h"
#include "platform/processes/ProcessLookup.h"

#include <QDateTime>
#include <QFileInfo>

namespace finder {

namespace {

// How often a launched application is looked for, and for how long.
constexpr int kPollIntervalMs = 50;
// At one look every 50 ms, this makes about 600 looks before the documents are given up.
constexpr qint64 kLaunchPatienceMs = 30000;

// No reply is asked for, so the Finder does not wait for the application to open anything. A
// failed send is logged and not reported to the caller.
void sendDocuments(const ProcessSerialNumber &application, const QStringList &documents)
{
    AppleEvent event = platform::eventTo(application, kCoreEventClass, kAEOpenDocuments);
    AEPutParamDesc(event, keyDirectObject, platform::fileURLList(documents));
    AppleEvent reply;
    if (const OSStatus error = AESendMessage(event, reply, kAENoReply, kAEDefaultTimeout))
        NSLog("Could not send documents to an application: %d", int(error));
}

} // namespace

DocumentOpener::DocumentOpener()
{
    m_poll.setInterval(kPollIntervalMs);
    QObject::connect(&m_poll, &QTimer::timeout, [this] { deliverPending(); });
}

// True means the documents were sent or queued, not that they were opened. On false, error holds
// the reason; it must not be null, as it is written without a check.
bool DocumentOpener::open(const QString &application, const QStringList &documents, QString *error)
{
    if (const std::optional<ProcessSerialNumber> running = platform::firstApplicationWithBundlePath(application)) {
        sendDocuments(*running, documents);
        return true;
    }
    const platform::LaunchOutcome launched = platform::launchApplication(application, platform::LaunchInstance::ReuseRunning);
    if (!launched.application) {
        *error = launched.error;
        return false;
    }
    // Each launch gets its own entry and deadline, so a slow application does not hold up or
    // shorten the wait of another.
    m_pending.append({launched.application->pid, documents, QDateTime::currentMSecsSinceEpoch() + kLaunchPatienceMs});
    m_poll.start();
    return true;
}

void DocumentOpener::deliverPending()
{
    // A failed lookup counts as no applications: the entries stay for the next look unless their
    // process has ended or their deadline has passed.
    const QList<ProcessSerialNumber> applications = platform::runningApplications().value_or(QList<ProcessSerialNumber>());
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The match comes before the deadline test, so an application that appears just as its time
    // runs out still gets its documents.
    m_pending.removeIf([&](const Pending &pending) {
        for (const ProcessSerialNumber &psn : applications) {
            if (platform::processIdentifier(psn) == pending.pid) {
                sendDocuments(psn, pending.documents);
                return true;
            }
        }
        // Gone before it joined, or never joining: nothing to deliver to.
        return now > pending.deadlineMs || !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pending.pid));
    });
    // Stops the polling while nothing waits; the next launch through open starts it again.
    if (m_pending.isEmpty())
        m_poll.stop();
}

} // namespace finder
