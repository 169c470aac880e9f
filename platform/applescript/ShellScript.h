#pragma once
// "do shell script": the text runs as one argument of /bin/sh -c, never
// re-read or split by us. It starts in "/" with nothing on standard input.
// The result is its standard output (UTF-8) less one trailing line break; a
// non-zero status is an error of that number whose message is its standard
// error (or a sentence saying so when that is empty).
//
// With administrator privileges the shell runs under pkexec, so the
// system's polkit authentication agent asks the user; no password passes
// through the engine. pkexec runs in a session of its own without a
// terminal and with its own text agent turned off, so where no agent can
// ask it fails at once with a clear error instead of waiting for a terminal.

#include "platform/applescript/ScriptError.h"

#include <QString>

#include <optional>

namespace platform::applescript {

// Output beyond this many bytes (standard output and error together) ends
// the command with an error rather than fill the memory.
constexpr qsizetype kMaxShellOutput = qsizetype(64) << 20;

enum class Privileges { User, Administrator };

std::optional<QString> doShellScript(const QString &command, Privileges privileges, ScriptError *error);

// "quoted form of": the text as one word that a shell reads back as the
// text: single quotes around it, each single quote in it closed, escaped and
// opened again ('\''). quotedFormLength gives its length first, so that a
// caller can refuse one too long before it is made; both take time in
// proportion to the text.
qsizetype quotedFormLength(QStringView text);
QString quotedForm(QStringView text);

} // namespace platform::applescript
