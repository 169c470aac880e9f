#pragma once
// A log-out, as System Events carries it out for "aevt"/"logo": every other
// application of the desktop gets the quit event (without waiting for the
// replies, so that one that hangs stalls nobody), they get a while to go,
// then the session's leader is asked to end the session
// (platform/bus/PrivateSession.h) and System Events quits too. A desktop
// without a leader (one a test holds) keeps its bus for its owner to end.

#include "platform/foundation/MacTypes.h"

#include <QDeadlineTimer>
#include <QList>
#include <QTimer>

namespace systemevents {

class LogOut
{
public:
    LogOut();

    // Begins on the next turn of the run loop, so that the event's reply
    // goes out first; a log-out under way is not begun again.
    void start();

private:
    void quitApplications();
    void waitForApplications();
    void endSession();

    bool m_started = false;
    QList<ProcessSerialNumber> m_quitting;
    QDeadlineTimer m_deadline;
    QTimer m_poll;
};

// Answers "aevt"/"logo" with the log-out.
void installLogOutHandler(LogOut &logOut);

} // namespace systemevents
