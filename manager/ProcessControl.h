#pragma once
// Process control: quitting a copy of Frestle, quitting and relaunching the
// Finder, opening Activity Monitor, and quitting every running copy. Each
// blocks the window until it ends, as a quit waits for the process to go.
// Failures are a beep and one log line, also kept for the window.

#include "manager/Discovery.h"
#include "manager/FailureReport.h"

#include <QString>

namespace manager {

inline const QString kActivityMonitorBundleIdentifier = QStringLiteral("com.apple.ActivityMonitor");

class ProcessControl
{
public:
    ProcessControl(Discovery &discovery, FailureReport &failures);

    // Quits the copy of the row (its "psn") and waits for it to go; then the
    // running set and the rows are refreshed. A row that does not run, or a
    // copy that stays, is "Could not quit process." and nothing is refreshed.
    void quit(const PathObject &row);

    // Quits the Finder, waiting for it to go, and launches it again.
    void quitFinder();

    void openActivityMonitor();

    // Whether a copy of Frestle runs; with quitting, each is sent the quit
    // event (without waiting) and a line is logged per copy.
    bool isRunningWithQuitting(bool quitting);

private:
    Discovery &m_discovery;
    FailureReport &m_failures;
};

} // namespace manager
