/*
 * Finds processes by serial number or bundle identifier, asks them to quit and launches system
 * applications by identifier. Quitting one row's copy ends in a refresh of the discovery state,
 * while quitting all copies only sends events and leaves that state alone. Failures go through the
 * shared failure report.
 */
#include "manager/ProcessControl.h"

#include "aevt/ProcessTargets.h"
#include "helpers/TNAppUtils/ProcessSerialNumbers.h"
#include "manager/FrestleEntries.h"
#include "platform/appleevents/FinderRegistry.h"
#include "platform/bus/SerialNumbers.h"
#include "platform/foundation/SystemLog.h"
#include "platform/launch/ApplicationLaunch.h"
#include "platform/processes/Processes.h"

namespace manager {

namespace {

// The workspace's default launch: asynchronous, a running copy is reused.
bool launchAppWithBundleIdentifier(const QString &bundleIdentifier)
{
    return platform::launchApplication(bundleIdentifier, platform::LaunchInstance::ReuseRunning).application.has_value();
}

} // namespace

ProcessControl::ProcessControl(Discovery &discovery, FailureReport &failures)
    : m_discovery(discovery)
    , m_failures(failures)
{
}

void ProcessControl::quit(const PathObject &row)
{
    if (row.psn && TNAppUtils::QFAProcessSerialNumberQuit(*row.psn)) {
        // The running set comes first because reSync builds the rows from it; the other way round,
        // the row would still show the copy that has just quit.
        m_discovery.syncIsRunningPaths();
        m_discovery.reSync();
        return;
    }
    m_failures.fail(QStringLiteral("Could not quit process."));
}

void ProcessControl::quitFinder()
{
    // The relaunch reuses a running copy, so the old Finder has to be gone first; if it stays, no
    // launch is tried.
    if (!TNAppUtils::QFAProcessSerialNumberQuit(TNAppUtils::QFAProcessSerialNumberGetFinder()))
        return m_failures.fail(QStringLiteral("Could not quit Finder."));
    if (!launchAppWithBundleIdentifier(kFinderBundleIdentifier))
        m_failures.fail(QStringLiteral("Could not re-launch Finder."));
}

void ProcessControl::openActivityMonitor()
{
    if (!launchAppWithBundleIdentifier(kActivityMonitorBundleIdentifier))
        m_failures.fail(QStringLiteral("Could not launch Activity Monitor."));
}

bool ProcessControl::isRunningWithQuitting(bool quitting)
{
    // The numbers are gathered in a full walk before the first quit event, because GetNextProcess
    // steps on from the previous process, which might be gone by then.
    QList<quint64> serialNumbers;
    // A serial number of kNoProcess in both halves starts the walk at the first process.
    ProcessSerialNumber psn{kNoProcess, kNoProcess};
    while (GetNextProcess(&psn) == noErr) {
        const auto information = ProcessInformationCopyDictionary(&psn, kProcessDictionaryIncludeAllInformationMask);
        if (!information || information->value(kCFBundleIdentifierKey).toString() != kFrestleBundleIdentifier)
            continue;
        const QVariant packed = information->value(kProcessPSNKey);
        if (packed.isValid())
            serialNumbers.append(packed.toULongLong());
    }
    const bool anyRunning = !serialNumbers.isEmpty();
    if (!quitting)
        return anyRunning;
    for (const quint64 packed : serialNumbers) {
        const ProcessSerialNumber copy = platform::unpackSerialNumber(packed);
        pid_t pid = 0;
        if (GetProcessPID(&copy, &pid) != noErr) {
            m_failures.fail(QStringLiteral("Quitting Frestle (psn=%1) failed").arg(packed));
            continue;
        }
        if (TNAppUtils::QFASendQuitEvent(&copy))
            NSLog("Quitting Frestle (pid=%d) succeeded", int(pid));
        else
            m_failures.fail(QStringLiteral("Quitting Frestle (pid=%1) failed").arg(int(pid)));
    }
    // This is what the walk found before quitting, so it stays true even when a quit event fails.
    return anyRunning;
}

} // namespace manager
