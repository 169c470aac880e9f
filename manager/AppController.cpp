/*
 * Ties a Spotlight query for copies of Frestle to the table's rows and hands the window's actions
 * to the discovery, process control and item action parts. The running, login item and toolbar
 * sets are loaded first, then the query starts; its start and progress notifications refresh the
 * disk set and rebuild the rows from all four. Actions on one copy go through singleSelectedRow,
 * which yields null unless exactly one row is selected.
 */
#include "manager/AppController.h"

#include "manager/BooleanTransformers.h"
#include "manager/FrestleEntries.h"
#include "platform/appkit/NSArrayController.h"
#include "platform/metadata/NSMetadataQuery.h"

void AppController::initialize()
{
    NSValueTransformer::setValueTransformer(std::make_shared<BOOLToStringTransformer>(),
                                            QStringLiteral("BOOLToStringTransformer"));
    NSValueTransformer::setValueTransformer(std::make_shared<BOOLToColorTransformer>(),
                                            QStringLiteral("BOOLToColorTransformer"));
}

// The parts are built in the header's declaration order: the failure report and both stores come
// before discovery, which takes the stores, and discovery before the two parts that take it.
// Reordering those fields would hand a part an object not yet constructed.
AppController::AppController()
    : m_discovery(m_loginItems, m_toolbarItems, [this] { didChangeValueForKey(QStringLiteral("paths")); })
    , m_processControl(m_discovery, m_failures)
    , m_itemActions(m_discovery, m_loginItems, m_toolbarItems, m_processControl, m_failures)
{
    setQuery(std::make_shared<NSMetadataQuery>());
    // The arguments fill the placeholders from left to right, a key for %K and a value for %@.
    // Both tests must hold, so a plain folder with the bundle's name does not match.
    m_query->setPredicate(NSPredicate::predicateWithFormat(
        QStringLiteral("%K = %@ AND %K = %@"),
        {kMDItemKind, QStringLiteral("Application"), kMDItemFSName, manager::kFrestleBundleName}));
    m_query->setSearchScopes({NSMetadataQueryLocalComputerScope});
    // In seconds. Each progress notification rebuilds the rows, so batching keeps a burst of
    // results from causing a rebuild apiece.
    m_query->setNotificationBatchingInterval(0.5);

    NSNotificationCenter *center = NSNotificationCenter::defaultCenter();
    // Registering with the sender limits the callbacks to this query's notifications, so setQuery
    // has to come first.
    const void *sender = m_query.get();
    center->addObserver(this, [this](const NSNotification &n) { queryDidStart(n); },
                        NSMetadataQueryDidStartGatheringNotification, sender);
    center->addObserver(this, [this](const NSNotification &n) { queryGatheringProgress(n); },
                        NSMetadataQueryGatheringProgressNotification, sender);
    center->addObserver(this, [this](const NSNotification &n) { queryDidFinish(n); },
                        NSMetadataQueryDidFinishGatheringNotification, sender);
    center->addObserver(this, [this](const NSNotification &n) { queryDidUpdate(n); },
                        NSMetadataQueryDidUpdateNotification, sender);
}

AppController::~AppController()
{
    // The observer callbacks capture this; left registered, a later notification would call into a
    // destroyed controller.
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}

void AppController::setScriptingServices(manager::ScriptingServices services)
{
    m_itemActions.setScriptingServices(std::move(services));
}

void AppController::setQuery(std::shared_ptr<NSMetadataQuery> query)
{
    if (m_query != query)
        m_query = std::move(query);
}

platform::PlistRef AppController::autoLaunchedApplicationsAnyFrestleEntry(const platform::PlistRef &items)
{
    return manager::autoLaunchedApplicationsAnyFrestleEntry(items);
}

bool AppController::hasAutoLaunchedApplicationsEntry(const platform::PlistRef &items)
{
    return manager::autoLaunchedApplicationsAnyFrestleEntry(items) != nullptr;
}

void AppController::syncIsOnHarddisk()
{
    m_discovery.syncIsOnHarddisk(*m_query);
}

void AppController::syncQuery()
{
    // The disk set must be fresh before the rows are rebuilt from it; the other way round the
    // table would lag one notification behind.
    syncIsOnHarddisk();
    reSync();
}

void AppController::awakeFromNib()
{
    // The table view is bound to the array controller's sort descriptors.
    if (m_pathsArrayController) {
        // Newest version first, then by path regardless of case: version 1 at /b, 2 at /c and 1 at
        // /A are listed as /c, /A, /b.
        m_pathsArrayController->setSortDescriptors({
            NSSortDescriptor(QStringLiteral("version"), false, NSSortComparison::Compare),
            NSSortDescriptor(QStringLiteral("displayPath"), true, NSSortComparison::CaseInsensitiveCompare),
        });
    }
    // These three sets do not come from the query, so they are loaded before it starts. No rows
    // are built here; that happens when the start notification arrives.
    syncIsRunningPaths();
    syncIsAutolaunched();
    syncIsInToolbar();
    startQueryOrComplain();
}

void AppController::startQueryOrComplain()
{
    if (!m_query->startQuery())
        m_failures.fail(QStringLiteral("ERROR: Could not start Spotlight query."));
}

void AppController::queryDidStart(const NSNotification &)
{
    // Even with no results gathered yet, this shows the copies known from the other three sets.
    syncQuery();
}

void AppController::queryGatheringProgress(const NSNotification &)
{
    syncQuery();
}

// Results that come with these alone are left for the next scan: the rows
// follow the start and progress notifications only.
void AppController::queryDidFinish(const NSNotification &) {}
void AppController::queryDidUpdate(const NSNotification &) {}

QList<std::shared_ptr<const PathObject>> AppController::selectedRows() const
{
    QList<std::shared_ptr<const PathObject>> rows;
    if (!m_pathsArrayController)
        return rows;
    for (const NSKeyValueCodingRef &object : m_pathsArrayController->selectedObjects()) {
        // Objects of another type are dropped here, so they do not count towards the single-row
        // rule either.
        if (auto row = std::dynamic_pointer_cast<const PathObject>(object))
            rows.append(std::move(row));
    }
    return rows;
}

std::shared_ptr<const PathObject> AppController::singleSelectedRow() const
{
    const QList<std::shared_ptr<const PathObject>> rows = selectedRows();
    return rows.size() == 1 ? rows.first() : nullptr;
}

void AppController::scanAction(const void *)
{
    // A query that is still running cannot be started again, so it is stopped before the restart
    // at the end. Clearing the rows empties the table until the start notification rebuilds them.
    m_query->stopQuery();
    setPaths(nullptr);
    syncIsRunningPaths();
    syncIsAutolaunched();
    syncIsInToolbar();
    startQueryOrComplain();
}

void AppController::stopAction(const void *)
{
    // Rows found so far stay in the table.
    if (m_query)
        m_query->stopQuery();
}

void AppController::quitAction(const void *)
{
    if (const auto row = singleSelectedRow())
        m_processControl.quit(*row);
}

void AppController::quitFinderAction(const void *)
{
    m_processControl.quitFinder();
}

void AppController::openActivityMonitorAction(const void *)
{
    m_processControl.openActivityMonitor();
}

void AppController::addToAutoLaunchAction(const void *)
{
    if (const auto row = singleSelectedRow())
        m_itemActions.addToAutoLaunch(*row);
}

void AppController::unAutoLaunchAction(const void *)
{
    if (const auto row = singleSelectedRow())
        m_itemActions.unAutoLaunch(*row);
}

void AppController::unToolbarAction(const void *)
{
    if (const auto row = singleSelectedRow())
        m_itemActions.unToolbar(*row);
}

void AppController::showAccountsAction(const void *)
{
    m_itemActions.showAccounts();
}

void AppController::logOutAction(const void *)
{
    m_itemActions.logOut();
}

void AppController::revealAction(const void *)
{
    // Takes a selection of any size, unlike the actions on one copy; an empty selection passes on
    // an empty list.
    QStringList paths;
    for (const auto &row : selectedRows())
        paths.append(row->path);
    m_itemActions.reveal(paths);
}

void AppController::trashAction(const void *)
{
    if (const auto row = singleSelectedRow())
        m_itemActions.trash(*row);
}

void AppController::deleteAction(const void *)
{
    // The shared pointer keeps the row alive for the whole call, even if a re-sync during the
    // action replaces the list it came from.
    if (const auto row = singleSelectedRow())
        m_itemActions.deleteItem(*row);
}

void AppController::swapIconAction(const void *)
{
    if (const auto row = singleSelectedRow())
        m_itemActions.swapIcon(*row);
}
