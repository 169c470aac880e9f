#pragma once
// An application-modal alert that asks the user to accept a text, with the
// buttons "Accept" (the default, tag 0) and "Don't Accept" (tag 1). Closing
// the alert any other way (Escape, the window's close box) does not accept.

#include <QString>

namespace platform {

struct AcceptanceAlertText {
    QString title;       // the window title
    QString messageText; // the bold first line
    QString informativeText;
};

// Runs the alert until the user answers; true when the user accepted.
// Needs a QApplication.
bool runAcceptanceAlert(const AcceptanceAlertText &text);

} // namespace platform
