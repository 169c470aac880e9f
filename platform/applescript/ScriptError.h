#pragma once
// What goes wrong in a script, as the Mac reports it: a number, a message
// ("Finder got an error: Can’t get …"), the brief message without the
// application's name, the application that failed, and where in the source.

#include "platform/foundation/MacTypes.h"

#include <QString>

namespace platform::applescript {

struct SourceRange {
    qsizetype location = 0;
    qsizetype length = 0;

    friend bool operator==(const SourceRange &, const SourceRange &) = default;
};

// The numbers the Mac gives the script errors of this engine.
constexpr int errOSAGeneralError = -2700;
constexpr int errOSADivideByZero = -2701;
constexpr int errOSAStackOverflow = -2706;
constexpr int errOSASyntaxError = -2741;
constexpr int errOSAUndefinedVariable = -2753;
constexpr int errOSACantAccess = -1728;       // errAENoSuchObject
constexpr int errOSACantCoerce = -1700;       // errAECoercionFail
constexpr int errOSAMessageNotUnderstood = -1708;
constexpr int errOSAWrongParameterCount = -1721;
constexpr int errOSAFileNotFound = -43;       // fnfErr
constexpr int errOSAUserCanceled = -128;      // userCanceledErr
constexpr int errOSAOutOfMemory = -108;       // memFullErr
constexpr int errOSAAuthorizationDenied = -60005;
constexpr int errOSARunTimedOut = -1712;      // errAETimeout: the run took longer than it may

struct ScriptError {
    int number = errOSAGeneralError;
    QString brief;        // "Can’t get file \"Macintosh HD:x\"."
    QString application;  // "Finder" when an application reported it
    SourceRange range;

    // "Finder got an error: " + brief, or the brief alone.
    QString message() const
    {
        return application.isEmpty() ? brief : application + QStringLiteral(" got an error: ") + brief;
    }
};

// What a script gets when it would take more memory than it may, or an
// allocation fails: -108 "Out of memory.".
inline ScriptError outOfMemoryError()
{
    return ScriptError{errOSAOutOfMemory, QStringLiteral("Out of memory."), {}, {}};
}

} // namespace platform::applescript
