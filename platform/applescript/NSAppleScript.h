#pragma once
// A script object: made from source, compiled, run to its end, or asked to
// handle an Apple Event (the call of one of its handlers, "ascr"/"psbr").
// What goes wrong comes back in an error dictionary with the Mac's keys; the
// engine itself is platform/applescript/Script*.h.
//
// The language, the text forms of items and the bounds on source are
// described in docs/architecture.md.

#include "platform/appleevents/NSAppleEventDescriptor.h"

#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <memory>

// A range of characters (UTF-16 units) in a script's source.
struct NSRange {
    qsizetype location = 0;
    qsizetype length = 0;

    friend bool operator==(const NSRange &, const NSRange &) = default;
};
Q_DECLARE_METATYPE(NSRange)

// Keys of the error dictionary.
inline const QString NSAppleScriptErrorMessage = QStringLiteral("NSAppleScriptErrorMessage");           // QString
inline const QString NSAppleScriptErrorNumber = QStringLiteral("NSAppleScriptErrorNumber");             // int
inline const QString NSAppleScriptErrorAppName = QStringLiteral("NSAppleScriptErrorAppName");           // QString
inline const QString NSAppleScriptErrorBriefMessage = QStringLiteral("NSAppleScriptErrorBriefMessage"); // QString
inline const QString NSAppleScriptErrorRange = QStringLiteral("NSAppleScriptErrorRange");               // NSRange

class NSAppleScript;
using NSAppleScriptPtr = std::shared_ptr<NSAppleScript>;

class NSAppleScript
{
public:
    // The script, not compiled yet.
    static NSAppleScriptPtr initWithSource(const QString &source);
    ~NSAppleScript();

    QString source() const;
    bool isCompiled() const;

    // Compiles once; on failure errorInfo (when given) gets the dictionary:
    // the message ("Expected end of line but found identifier."), its
    // number (-2741 for syntax) and the range of the offending text.
    bool compileAndReturnError(QVariantMap *errorInfo);

    // Compiles when needed and runs the top-level statements. The result is
    // the last statement's value as a descriptor (a "null" one when it has
    // none); nil on failure, with errorInfo filled as above, the brief
    // message without and the message with the failing application's name
    // ("Finder got an error: …"), which is also under the app-name key.
    // errorInfo is left alone on success.
    NSAppleEventDescriptorPtr executeAndReturnError(QVariantMap *errorInfo);

    // Handles an event as the script: "ascr"/"psbr" calls the handler named
    // by "snam" (case ignored) with the items of the direct object's list;
    // "aevt"/"oapp" runs the script. Anything else is -1708.
    NSAppleEventDescriptorPtr executeAppleEvent(const NSAppleEventDescriptorPtr &event, QVariantMap *errorInfo);

private:
    struct Private;
    explicit NSAppleScript(const QString &source);
    std::unique_ptr<Private> d;
};
