#pragma once
// The actions that change where a copy of Frestle is used or where it lies:
// make it the one login item, take it out of the login items or out of the
// Finder's toolbar (then restart the Finder), reveal it, move it to the
// Trash, delete it, swap its icon, and the two shortcuts to the system
// (the Accounts pane, log out). Each takes the row or rows it acts on; the
// single-row rule is the caller's. No confirmation is asked; a failure is a
// beep and one line, also kept for the window with the reason where there
// is one. Every change of a list goes through its store and is
// followed by that source's sync and the re-sync; the cached lists are
// never edited in place.

#include "manager/Discovery.h"
#include "manager/FailureReport.h"
#include "manager/PathObject.h"
#include "manager/PreferenceListStore.h"
#include "manager/ProcessControl.h"
#include "manager/ScriptingServices.h"

#include <QList>
#include <QString>

namespace manager {

// The two fixed scripts.
inline const QString kShowAccountsScript =
    QStringLiteral("tell application \"System Preferences\"\nactivate\nset current pane to pane \"Accounts\"\nend tell");
inline const QString kLogOutScript = QStringLiteral("tell application \"System Events\" to log out");

class ItemActions
{
public:
    ItemActions(Discovery &discovery, const PreferenceListStore &loginItems, const PreferenceListStore &toolbarItems,
                ProcessControl &processControl, FailureReport &failures);

    void setScriptingServices(ScriptingServices services) { m_scripting = std::move(services); }
    const ScriptingServices &scriptingServices() const { return m_scripting; }

    // Removes every Frestle login item and appends one for the row's copy.
    void addToAutoLaunch(const PathObject &row);
    // Whether the row's own entry is already the one Frestle login item, so
    // that addToAutoLaunch would leave the login items as they are.
    bool isTheLoginItem(const PathObject &row) const;
    // Removes the row's own login item (the very entry of the cached list).
    void unAutoLaunch(const PathObject &row);
    // Removes the row's own toolbar item; after a successful write the
    // Finder is quit and launched again, so that its windows show it.
    void unToolbar(const PathObject &row);
    void reveal(const QStringList &paths);
    void trash(const PathObject &row);
    // Removes the copy at once; a link inside it is never followed.
    void deleteItem(const PathObject &row);
    void swapIcon(const PathObject &row);
    void showAccounts();
    void logOut();

private:
    Discovery &m_discovery;
    const PreferenceListStore &m_loginItems;
    const PreferenceListStore &m_toolbarItems;
    ProcessControl &m_processControl;
    FailureReport &m_failures;
    ScriptingServices m_scripting;
};

} // namespace manager
