#pragma once
// The helper library's operations that reach other applications through
// AppleScript and the workspace: the move to the Trash (a Finder script),
// revealing in the Finder, and running a fixed script (System Preferences'
// Accounts pane, System Events' log-out). Frestle Manager's actions call
// them through this one set, which the application fills in; an operation
// that is not filled in is not available, and the window disables the
// controls that need it.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace manager {

struct ScriptingServices {
    // tnMoveToTrash: the item's path in the Trash, or nothing when it was
    // not moved; *error is why, where that is known.
    std::function<std::optional<QString>(const QString &path, std::optional<QString> *error)> moveToTrash;
    // tnRevealItemsInFinder: true when at least one item was revealed.
    std::function<bool(const QStringList &paths)> revealItemsInFinder;
    // QFAPathRevealInFinder: true when the item, or its nearest visible
    // parent folder, was shown.
    std::function<bool(const QString &path)> pathRevealInFinder;
    // tnExecuteAsAppleScript: runs the source; the caller ignores the result.
    std::function<void(const QString &source)> executeAsAppleScript;
};

// The set the application runs with: each operation goes to the desktop's
// applications through the helper library.
ScriptingServices desktopScriptingServices();

} // namespace manager
