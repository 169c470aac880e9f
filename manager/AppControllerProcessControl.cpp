// Process control: quitting the selected copy, quitting and relaunching the
// Finder, opening Activity Monitor, and quitting every running copy. Each
// blocks the window until it ends, as the quit waits for the process to go.
#include "manager/AppController.h"

#include "aevt/ProcessTargets.h"
#include "helpers/TNAppUtils/ProcessSerialNumbers.h"
#include "manager/FrestleEntries.h"
#include "platform/appkit/NSArrayController.h"
#include "platform/foundation/SystemBeep.h"
#include "platform/foundation/SystemLog.h"
#include "platform/launch/ApplicationLaunch.h"
#include "platform/processes/Processes.h"
#include "platform/bus/SerialNumbers.h"

namespace {

const QString kActivityMonitorBundleIdentifier = QStringLiteral("com.apple.ActivityMonitor");

// The workspace's default launch: asynchronous, a running copy is reused.
bool launchAppWithBundleIdentifier(const QString &bundleIdentifier)
{
    // True means the launch yielded an application, not that it has finished starting.
    return platform::launchApplication(bundleIdentifier, platform::LaunchInstance::ReuseRunning).application.has_value();
}

} // namespace

void AppController::quitAction(const void *)
{
    if (!m_pathsArrayController)
        return;
    const NSKeyValueCodingList selected = m_pathsArrayController->selectedObjects();
    if (selected.size() != 1)
        return;
    // A row without a serial number gives an invalid value, which skips the quit and ends in the
    // beep below.
    const QVariant psn = selected.first()->valueForKey(QStringLiteral("psn"));
    if (psn.isValid() && TNAppUtils::QFAProcessSerialNumberQuit(psn.toULongLong())) {
        // The running set is refreshed before the rows are rebuilt from it, so the copy that quit
        // no longer shows as running. The disk set is left as it was.
        syncIsRunningPaths();
        reSync();
        return;
    }
    NSBeep();
    NSLog("Could not quit process.");
}

void AppController::quitFinderAction(const void *)
{
    // The quit has to succeed before the relaunch: the launch reuses a running copy, so with the
    // old Finder still there nothing new would start.
    if (!TNAppUtils::QFAProcessSerialNumberQuit(TNAppUtils::QFAProcessSerialNumberGetFinder())) {
        NSBeep();
        NSLog("Could not quit Finder.");
        return;
    }
    if (!launchAppWithBundleIdentifier(kFinderBundleIdentifier)) {
        NSBeep();
        NSLog("Could not re-launch Finder.");
    }
}

void AppController::openActivityMonitorAction(const void *)
{
    if (!launchAppWithBundleIdentifier(kActivityMonitorBundleIdentifier)) {
        NSBeep();
        NSLog("Could not launch Activity Monitor.");
    }
}

bool AppController::isRunningWithQuitting(bool quitting)
{
    // Serial numbers are collected first and the quits sent afterwards, so that copies leaving do
    // not disturb the walk through the process list.
    QList<quint64> serialNumbers;
    // Starting from kNoProcess makes GetNextProcess return the first process; an error at the end
    // of the list stops the loop.
    ProcessSerialNumber psn{kNoProcess, kNoProcess};
    while (GetNextProcess(&psn) == noErr) {
        const auto information = ProcessInformationCopyDictionary(&psn, kProcessDictionaryIncludeAllInformationMask);
        if (!information || information->value(kCFBundleIdentifierKey).toString() != manager::kFrestleBundleIdentifier)
            continue;
        const QVariant packed = information->value(kProcessPSNKey);
        if (packed.isValid())
            serialNumbers.append(packed.toULongLong());
    }
    // Settled before any quit is sent: with two copies running, the result is true even if both
    // then go.
    const bool anyRunning = !serialNumbers.isEmpty();
    if (!quitting)
        return anyRunning;
    for (const quint64 packed : serialNumbers) {
        const ProcessSerialNumber copy = platform::unpackSerialNumber(packed);
        pid_t pid = 0;
        // The process may have ended since the walk. The log line then gives the serial number, as
        // there is no pid, and the loop goes on to the next copy.
        if (GetProcessPID(&copy, &pid) != noErr) {
            NSBeep();
            NSLog("Quitting Frestle (psn=%llu) %s", static_cast<unsigned long long>(packed), "failed");
            continue;
        }
        // Success means the event was sent, not that the copy has quit.
        const bool sent = TNAppUtils::QFASendQuitEvent(&copy);
        if (!sent)
            NSBeep();
        NSLog("Quitting Frestle (pid=%d) %s", int(pid), sent ? "succeeded" : "failed");
    }
    return anyRunning;
}
