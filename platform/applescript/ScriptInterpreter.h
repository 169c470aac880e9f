#pragma once
// Running a compiled script: its top-level statements, or one of its
// handlers with arguments. Variables set at the top level belong to the
// run; a handler sees its parameters, its own variables and the names
// declared global, as the language has it. Recursion is bounded: beyond
// kMaxCallDepth nested evaluations the run stops with "Stack overflow.".
// Time is bounded too, now that loops can run without end: a run's loops
// and handler calls stop once the run has taken longer than the default
// time-out of a waiting send (60 s, shorter where a test sets it), with
// error -1712, so that a program running a script never waits on it longer
// than on an application's answer.

#include "platform/applescript/ScriptError.h"
#include "platform/applescript/ScriptSyntax.h"
#include "platform/applescript/ScriptValue.h"

#include <QHash>

#include <optional>

namespace platform::applescript {

constexpr int kMaxCallDepth = 2000;
constexpr qsizetype kMaxStackUse = qsizetype(2) << 20;

// How long one run may take, in milliseconds.
int runTimeLimitMilliseconds();

// The script's globals, kept from one run to the next as the script object
// keeps them.
using ScriptGlobals = QHash<QString, Value>;

// The result of the last statement run (Value::nothing() when it has none),
// or the error with its place in the source. A script with a run handler
// runs that handler instead of its (then empty) top level.
std::optional<Value> runScript(const CompiledScript &script, ScriptGlobals &globals, ScriptError *error);

// The handler's result; errors as for runScript. An unknown handler is
// -1708, a wrong number of arguments -1721.
std::optional<Value> callHandler(const CompiledScript &script, ScriptGlobals &globals, const QString &name,
                                 const ValueList &arguments, ScriptError *error);

} // namespace platform::applescript
