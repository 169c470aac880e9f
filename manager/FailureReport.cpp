/*
 * Beeps and appends one string per failure: a reason joins its line after a single space, and both
 * calls share one ordered list.
 */
#include "manager/FailureReport.h"

#include "platform/foundation/SystemBeep.h"
#include "platform/foundation/SystemLog.h"

namespace manager {

void FailureReport::fail(const QString &line, const QString &reason)
{
    NSBeep();
    NSLogLine(line);
    m_failures.append(reason.isEmpty() ? line : line + QLatin1Char(' ') + reason);
}

void FailureReport::failWithoutLine(const QString &text)
{
    NSBeep();
    m_failures.append(text);
}

} // namespace manager
