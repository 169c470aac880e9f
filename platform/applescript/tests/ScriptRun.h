#pragma once
// Running a script in a test and looking at what came back.

#include "platform/applescript/NSAppleScript.h"
#include "platform/applescript/ScriptValue.h"

#include <QVariantMap>

#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *stream)
{
    *stream << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace platform::applescript::testing {

struct Outcome {
    NSAppleEventDescriptorPtr result;
    QVariantMap error;

    bool ok() const { return bool(result); }
    // The result as a command line shows it.
    QString text() const { return result ? displayText(valueOf(result->aeDesc())) : QString(); }
    // The result as the language writes it.
    QString source() const { return result ? sourceText(valueOf(result->aeDesc())) : QString(); }
    QString brief() const { return error.value(NSAppleScriptErrorBriefMessage).toString(); }
    QString message() const { return error.value(NSAppleScriptErrorMessage).toString(); }
    int number() const { return error.value(NSAppleScriptErrorNumber).toInt(); }
    NSRange range() const { return error.value(NSAppleScriptErrorRange).value<NSRange>(); }
};

inline Outcome runScript(const QString &source)
{
    Outcome outcome;
    const NSAppleScriptPtr script = NSAppleScript::initWithSource(source);
    outcome.result = script->executeAndReturnError(&outcome.error);
    return outcome;
}

// Escapes a text for the inside of a string literal, as the helper library
// does before it puts a path into a script.
inline QString escapedForScript(QString text)
{
    return text.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
}

inline std::ostream &operator<<(std::ostream &stream, const Outcome &outcome)
{
    if (outcome.ok())
        return stream << "result " << outcome.source().toStdString();
    return stream << "error " << outcome.number() << ": " << outcome.message().toStdString() << " at "
                  << outcome.range().location << "+" << outcome.range().length;
}

} // namespace platform::applescript::testing
