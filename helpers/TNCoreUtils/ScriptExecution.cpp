/*
 * Runs AppleScript source and reduces its outcome to optional values. Each public function ends in
 * execute, which runs the script and turns the error dictionary into an optional message; they
 * differ in how the source is built and in what they make of the result descriptor. The shell
 * command and the quoted form are wrapped in a line of script first and then take the text
 * variant.
 */
#include "helpers/TNCoreUtils/ScriptExecution.h"

#include "aevt/DescriptorConversion.h"
#include "helpers/TNCoreUtils/TextEditing.h"
#include "platform/applescript/NSAppleScript.h"

namespace TNCoreUtils {

namespace {

// Runs the source; *error (when given) gets the brief message of a failure
// and nothing on success.
NSAppleEventDescriptorPtr execute(const QString &source, std::optional<QString> *error)
{
    const NSAppleScriptPtr script = NSAppleScript::initWithSource(source);
    QVariantMap errorInfo;
    const NSAppleEventDescriptorPtr result = script->executeAndReturnError(&errorInfo);
    // An empty dictionary means success. A failure without a brief message still sets the
    // optional, to an empty string, so callers must test whether it holds a value and not its
    // text.
    if (error) {
        if (errorInfo.isEmpty())
            *error = std::nullopt;
        else
            *error = errorInfo.value(NSAppleScriptErrorBriefMessage).toString();
    }
    return result;
}

} // namespace

std::optional<QString> tnExecuteAsAppleScript(const QString &source, std::optional<QString> *error)
{
    const NSAppleEventDescriptorPtr result = execute(source, error);
    if (!result)
        return std::nullopt;
    const QString text = result->stringValue();
    // A null string means the result has no text form; a string that is empty but not null is
    // returned as a real result.
    if (text.isNull())
        return std::nullopt;
    return text;
}

std::optional<QString> tnExecuteAsAppleScript(const QString &source)
{
    return tnExecuteAsAppleScript(source, nullptr);
}

std::optional<QVariant> tnExecuteAsAppleScript2(const QString &source, std::optional<QString> *error)
{
    const NSAppleEventDescriptorPtr result = execute(source, error);
    if (!result)
        return std::nullopt;
    return tnObject(result);
}

// The command ls with privileges runs as: do shell script "ls" with administrator privileges. The
// error message is not asked for, so a failed script and a result without text look the same to
// the caller.
std::optional<QString> tnExecuteAsShellScriptWithAdminPrivs(const QString &command, bool withAdministratorPrivileges)
{
    // The template's placeholders are filled by concatenation: the command
    // is never read as a format.
    const QString source = QStringLiteral("do shell script \"") + command + QStringLiteral("\"") +
                           (withAdministratorPrivileges ? QStringLiteral(" with administrator privileges") : QString());
    return tnExecuteAsAppleScript(source);
}

std::optional<QString> tnQuotedForm(const QString &text)
{
    // The escaping keeps the text inside the script's string: a"b becomes quoted form of "a\"b".
    const QString source =
        QStringLiteral("quoted form of \"") + tnStringByEscapingDoubleQuotes(text) + QStringLiteral("\"\n");
    std::optional<QString> error;
    std::optional<QString> quoted = tnExecuteAsAppleScript(source, &error);
    if (error)
        return std::nullopt;
    return quoted;
}

} // namespace TNCoreUtils
