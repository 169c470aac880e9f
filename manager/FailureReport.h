#pragma once
// How Frestle Manager tells of a failure: a beep and one log line, as it
// always has, and the same line kept for the window, followed by the reason
// the library gave where it gave one, so that a user without a terminal
// learns what went wrong and why. The window clears it before each action.

#include <QString>
#include <QStringList>

namespace manager {

class FailureReport
{
public:
    // Beeps and logs the line as it is; the window says the line, then the
    // reason (the log keeps its one line without it).
    void fail(const QString &line, const QString &reason = {});
    // A failure whose only sign has been the beep: the window says it, the
    // log stays as it was.
    void failWithoutLine(const QString &text);

    // What the window says of the failures since the last clear, one
    // failure a line, in order; empty when there were none.
    const QStringList &failures() const { return m_failures; }
    void clear() { m_failures.clear(); }

private:
    QStringList m_failures;
};

} // namespace manager
