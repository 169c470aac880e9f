#pragma once
// Running a compiled script: its top-level statements, or one of its
// handlers with arguments. Variables set at the top level belong to the
// run; a handler sees its parameters, its own variables and the names
// declared global, as the language has it. Recursion is bounded: beyond
// kMaxCallDepth nested evaluations the run stops with "Stack overflow.".

#include "platform/applescript/ScriptError.h"
#include "platform/applescript/ScriptSyntax.h"
#include "platform/applescript/ScriptValue.h"

#include <QHash>

#include <optional>

namespace platform::applescript {

constexpr int kMaxCallDepth = 2000;
constexpr qsizetype kMaxStackUse = qsizetype(2) << 20;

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
