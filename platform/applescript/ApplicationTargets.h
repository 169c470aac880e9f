#pragma once
// Sending a script's commands to the applications of the desktop. An
// application named in a script is found among the running applications
// (by bundle name, or bundle identifier for "application id"), else
// launched from the application folders and waited for; then each command
// goes out as an Apple Event and waits for the reply with the default
// time-out.

#include "platform/applescript/ScriptError.h"
#include "platform/applescript/ScriptValue.h"

#include <optional>
#include <utility>
#include <vector>

namespace platform::applescript {

struct CommandEvent {
    AEEventClass eventClass = 0;
    AEEventID eventID = 0;
    QString name;                                 // the command as written, for messages
    std::optional<Value> direct;                  // the direct parameter
    std::vector<std::pair<AEKeyword, Value>> parameters;
};

// The reply's direct object (Value::nothing() when it has none), or the
// error: the application's own "errs" text, else the Mac's words for its
// "errn", with the application's name; or why the application could not be
// reached.
std::optional<Value> sendCommand(const Value &application, const CommandEvent &command, ScriptError *error);

// The brief message the Mac gives an error number an application answered
// with, about the command's direct parameter.
QString briefMessageForError(int number, const CommandEvent &command);

} // namespace platform::applescript
