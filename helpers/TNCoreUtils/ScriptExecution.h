#pragma once
// Running AppleScript source held in a string, and quoting a text for a
// shell the way AppleScript's quoted form does. Nothing here logs or beeps:
// a failure is a nil result and, where asked for, the script's brief error
// message.

#include <QString>
#include <QVariant>

#include <optional>

namespace TNCoreUtils {

// Compiles and runs the source to its end on the calling thread. *error,
// when given, is always written: the brief message of a failure, nothing on
// success. The result is the script's result as text; nothing when the
// script failed or its result has no text form (a list, a record, no value).
std::optional<QString> tnExecuteAsAppleScript(const QString &source, std::optional<QString> *error);
std::optional<QString> tnExecuteAsAppleScript(const QString &source);

// As tnExecuteAsAppleScript, with the result as a plain value
// (aevt/DescriptorConversion.h).
std::optional<QVariant> tnExecuteAsAppleScript2(const QString &source, std::optional<QString> *error);

// Runs the command through the script's "do shell script", with
// administrator privileges when asked. The command goes between the
// double quotes of a script's text as it is, so it must already be written
// as the inside of one: pass a command that may hold backslashes or double
// quotes through tnStringByEscapingDoubleQuotes first. Nothing on failure.
std::optional<QString> tnExecuteAsShellScriptWithAdminPrivs(const QString &command, bool withAdministratorPrivileges);

// The text as one single-quoted shell word that a shell reads back as the
// same text; nothing when the script failed.
std::optional<QString> tnQuotedForm(const QString &text);

} // namespace TNCoreUtils
