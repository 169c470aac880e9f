#pragma once
// The desktop's hands on an application's windows: without a display no
// process can reach another's widgets, so every GUI application answers
// three events of the stand-in desktop's own class ("sdsk", as the snapshot
// is) through Qt's accessibility interfaces, the same ones a screen reader
// uses. What a user can see and press is what these see and press.
//
// - kDescribeWindowsEventID: the reply's direct object ("utf8") is a JSON
//   array of the visible windows, active one first:
//   {"title", "active", "elements": [...]}; each element has "role" (Qt's
//   accessible role in words: "push button", "menu item", ...), "name" (its
//   accessible name) and "enabled", and "description" when it has one (its
//   accessible description, else its tooltip); a menu item also "menu"
//   (the path of menus that holds it, "Edit" or "File > Recent"), a check box or
//   checkable item "checked", and a table "columns" (the header titles),
//   "rows" (each row's cell texts) and "selected" (row indexes from 0).
// - kPressEventID: direct object ("utxt") the accessible name of a button,
//   of a menu item by its own name when no other menu item has it,
//   or of a menu item as "Menu > Item". The press is handled before the
//   reply leaves, so the caller sees its effect.
// - kSelectRowsEventID: direct object a list of texts ("utxt"); the rows of
//   the front-most table whose first cell is one of them become its
//   selection (an empty list clears it). Every text must name a row, else
//   nothing changes.
//
// An element that is not there is errAENoSuchObject; one that is disabled,
// or a table that refuses the selection, errAEEventFailed. Either reply
// carries keyErrorString with what went wrong in words.

#include "platform/appleevents/AEDesc.h"

#include <QString>

namespace platform {

constexpr AEEventID kDescribeWindowsEventID = fourCharCode("uiwn");
constexpr AEEventID kPressEventID = fourCharCode("uipr");
constexpr AEEventID kSelectRowsEventID = fourCharCode("uisl");

// How a menu item's path is written: "File > Recent > Notes".
inline const QString kMenuPathSeparator = QStringLiteral(" > ");

// Installs the three handlers; the application main routine does it for
// every GUI application.
void installUserInterfaceHandlers();

// The reply's keyErrorString, or an empty text.
QString errorStringOfReply(const AppleEvent &reply);

} // namespace platform
