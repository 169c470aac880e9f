#include "manager/ItemActions.h"

#include "helpers/TNUtils/AliasData.h"
#include "helpers/TNUtils/RemovalAndTrash.h"
#include "manager/FrestleEntries.h"
#include "manager/IconSwap.h"
#include "platform/foundation/PathStandardization.h"
#include "platform/preferences/PreferenceEntries.h"

#include <QFileInfo>

namespace manager {

namespace {

// A new list holding the cached one's entries, to be edited and written back.
std::shared_ptr<platform::PlistArray> copyOf(const platform::PlistRef &list)
{
    return platform::PlistArray::create(platform::PlistMutability::Mutable, entriesOf(list));
}

// Where the very entry sits in the list, or -1 (also for no entry).
qsizetype indexOfEntry(const platform::PlistArray &list, const platform::PlistRef &entry)
{
    return entry ? list.indexOfIdenticalObject(entry.get()) : -1;
}

} // namespace

ItemActions::ItemActions(Discovery &discovery, const PreferenceListStore &loginItems,
                         const PreferenceListStore &toolbarItems, ProcessControl &processControl,
                         FailureReport &failures)
    : m_discovery(discovery)
    , m_loginItems(loginItems)
    , m_toolbarItems(toolbarItems)
    , m_processControl(processControl)
    , m_failures(failures)
{
}

void ItemActions::addToAutoLaunch(const PathObject &row)
{
    // The row says whether the copy existed when it was built; a copy gone
    // since then would only make a login item that opens nothing.
    if (!row.exists || !QFileInfo::exists(row.path))
        return m_failures.fail(QStringLiteral("ERROR: Could not add as Login Item."));
    const auto items = copyOf(m_discovery.allAutolaunchItems());
    // Entries without a path, and every other entry, keep their places.
    std::vector<platform::PlistRef> kept;
    for (const platform::PlistRef &entry : items->items()) {
        if (!isFrestlePath(platform::autoLaunchEntryPath(*entry)))
            kept.push_back(entry);
    }
    kept.push_back(platform::autoLaunchEntry(stringByAbbreviatingWithTildeInPath(row.path),
                                             TNUtils::tnAliasDataOfPath(row.path)));
    if (!m_loginItems.write(platform::PlistArray::create(platform::PlistMutability::Mutable, std::move(kept))))
        return m_failures.fail(QStringLiteral("ERROR: Could not add as Login Item."));
    m_discovery.syncIsAutolaunched();
    m_discovery.reSync();
}

bool ItemActions::isTheLoginItem(const PathObject &row) const
{
    if (!row.autolaunchItem)
        return false;
    for (const platform::PlistRef &entry : entriesOf(m_discovery.allAutolaunchItems())) {
        if (entry != row.autolaunchItem && isFrestlePath(platform::autoLaunchEntryPath(*entry)))
            return false;
    }
    return true;
}

void ItemActions::unAutoLaunch(const PathObject &row)
{
    const auto items = copyOf(m_discovery.allAutolaunchItems());
    const qsizetype index = indexOfEntry(*items, row.autolaunchItem);
    if (index < 0)
        return m_failures.fail(QStringLiteral("Item is not auto-launched."));
    items->removeAt(index);
    if (!m_loginItems.write(items))
        m_failures.fail(QStringLiteral("ERROR: Could not remove Login Item."));
    m_discovery.syncIsAutolaunched();
    m_discovery.reSync();
}

void ItemActions::unToolbar(const PathObject &row)
{
    const auto items = copyOf(m_discovery.allToolbarItems());
    const qsizetype index = indexOfEntry(*items, row.toolbarItem);
    if (index < 0)
        return m_failures.fail(QStringLiteral("Item is not in toolbar."));
    items->removeAt(index);
    const bool written = m_toolbarItems.write(items);
    if (!written)
        m_failures.fail(QStringLiteral("ERROR: Could not remove from Finder toolbar."));
    m_discovery.syncIsInToolbar();
    m_discovery.reSync();
    // The Finder reads its toolbar when it starts.
    if (written)
        m_processControl.quitFinder();
}

void ItemActions::reveal(const QStringList &paths)
{
    if (!m_scripting.revealItemsInFinder || !m_scripting.revealItemsInFinder(paths))
        m_failures.failWithoutLine(QStringLiteral("Could not reveal in Finder."));
}

void ItemActions::trash(const PathObject &row)
{
    std::optional<QString> reason;
    const std::optional<QString> trashed =
        m_scripting.moveToTrash ? m_scripting.moveToTrash(row.path, &reason) : std::nullopt;
    if (!trashed)
        return m_failures.fail(QStringLiteral("Could not move to trash."), reason.value_or(QString()));
    // The row follows the copy into the Trash; the running set is not
    // re-read, so a running copy keeps a row at its old path too. A bundle is
    // a folder, whose script path ends in a separator: standardised, the row
    // is the same one a later scan finds there.
    m_discovery.replaceOnHarddiskPath(row.path, stringByStandardizingPath(*trashed));
    m_discovery.reSync();
}

void ItemActions::deleteItem(const PathObject &row)
{
    if (const std::optional<QString> reason = TNUtils::tnRemoveFile2(row.path))
        return m_failures.fail(*reason);
    m_discovery.replaceOnHarddiskPath(row.path, std::nullopt);
    m_discovery.reSync();
}

void ItemActions::swapIcon(const PathObject &row)
{
    manager::swapIcon(row.path, m_scripting.pathRevealInFinder, m_failures);
}

// A failing script is neither beeped nor logged: the system applications
// report their own troubles.
void ItemActions::showAccounts()
{
    if (m_scripting.executeAsAppleScript)
        m_scripting.executeAsAppleScript(kShowAccountsScript);
}

void ItemActions::logOut()
{
    if (m_scripting.executeAsAppleScript)
        m_scripting.executeAsAppleScript(kLogOutScript);
}

} // namespace manager
