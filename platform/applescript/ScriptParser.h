#pragma once
// Compiling script source into a tree (ScriptSyntax.h). The parser is
// recursive descent with a depth counter: every rule that can recur (an
// expression, an operand, a block, a statement, a list) takes a level, and
// more than kMaxNesting levels are refused as a compile error, so no source
// can exhaust the stack. A parenthesis takes two levels, so about a hundred
// parentheses nest. A compile error stops at the first fault and gives its
// place.

#include "platform/applescript/ScriptError.h"
#include "platform/applescript/ScriptSyntax.h"

#include <QString>

#include <optional>

namespace platform::applescript {

constexpr int kMaxNesting = 200;

std::optional<CompiledScript> compileScript(const QString &source, ScriptError *error);

} // namespace platform::applescript
