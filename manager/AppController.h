#pragma once
// Frestle Manager's one controller: the application's delegate, the model
// behind its window and the owner of the metadata query that finds copies of
// Frestle. The work is done by parts of its own (the two preference stores,
// discovery and re-sync, process control, the item actions); the controller
// keeps the operation names the window and the tests call, applies the
// single-row rule of the actions and forwards. The rows are observable under
// "paths". Failures the user should notice are a beep and one log line, kept
// for the window until it clears them; nothing is asked.

#include "manager/Discovery.h"
#include "manager/FailureReport.h"
#include "manager/ItemActions.h"
#include "manager/PathObject.h"
#include "manager/PathRecords.h"
#include "manager/PreferenceListStore.h"
#include "manager/ProcessControl.h"
#include "manager/ScriptingServices.h"
#include "platform/application/NSApplication.h"
#include "platform/appkit/NSKeyValueObserving.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyListValue.h"

#include <QSet>
#include <QString>

#include <memory>

class NSArrayController;
class NSMetadataQuery;

class AppController : public NSApplicationDelegate, public NSKeyValueObserving
{
public:
    using RunningPaths = manager::Discovery::RunningPaths;
    using AutolaunchedPaths = manager::Discovery::AutolaunchedPaths;
    using ToolbarPaths = manager::Discovery::ToolbarPaths;

    // Registers the window's value transformers by name; once per process,
    // before the first controller.
    static void initialize();

    // Creates and configures the query and observes its notifications; the
    // query does not start until awakeFromNib.
    AppController();
    ~AppController() override;

    // The window's array controller, which presents "paths" and whose
    // selection the actions act on. Not owned.
    void setPathsArrayController(NSArrayController *controller) { m_pathsArrayController = controller; }
    NSArrayController *pathsArrayController() const { return m_pathsArrayController; }

    // The operations that go through other applications' scripting; the
    // actions that need one that is missing cannot act (can... below).
    void setScriptingServices(manager::ScriptingServices services);
    bool canMoveToTrash() const { return bool(m_itemActions.scriptingServices().moveToTrash); }
    bool canReveal() const { return bool(m_itemActions.scriptingServices().revealItemsInFinder); }
    bool canRunScripts() const { return bool(m_itemActions.scriptingServices().executeAsAppleScript); }
    // Whether the row's copy already is the one login item of Frestle.
    bool isTheLoginItem(const PathObject &row) const { return m_itemActions.isTheLoginItem(row); }

    // Sorts the table, runs the first syncs and starts the query.
    void awakeFromNib();
    bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }

    // Accessors. A setter handed the object the field holds does nothing.
    platform::PlistRef allAutolaunchItems() const { return m_discovery.allAutolaunchItems(); }
    void setAllAutolaunchItems(platform::PlistRef items) { m_discovery.setAllAutolaunchItems(std::move(items)); }
    platform::PlistRef allToolbarItems() const { return m_discovery.allToolbarItems(); }
    void setAllToolbarItems(platform::PlistRef items) { m_discovery.setAllToolbarItems(std::move(items)); }
    std::shared_ptr<const RunningPaths> isRunningPaths() const { return m_discovery.isRunningPaths(); }
    void setIsRunningPaths(std::shared_ptr<const RunningPaths> paths) { m_discovery.setIsRunningPaths(std::move(paths)); }
    std::shared_ptr<const AutolaunchedPaths> isAutolaunchedPaths() const { return m_discovery.isAutolaunchedPaths(); }
    void setIsAutolaunchedPaths(std::shared_ptr<const AutolaunchedPaths> paths)
    {
        m_discovery.setIsAutolaunchedPaths(std::move(paths));
    }
    std::shared_ptr<const ToolbarPaths> isInToolbarPaths() const { return m_discovery.isInToolbarPaths(); }
    void setIsInToolbarPaths(std::shared_ptr<const ToolbarPaths> paths) { m_discovery.setIsInToolbarPaths(std::move(paths)); }
    // Mutable: the item actions edit it in place before a re-sync.
    std::shared_ptr<QSet<QString>> isOnHarddiskPaths() const { return m_discovery.isOnHarddiskPaths(); }
    void setIsOnHarddiskPaths(std::shared_ptr<QSet<QString>> paths) { m_discovery.setIsOnHarddiskPaths(std::move(paths)); }
    // The rows; every replacement is announced under "paths".
    std::shared_ptr<const manager::PathObjects> paths() const { return m_discovery.paths(); }
    void setPaths(std::shared_ptr<const manager::PathObjects> paths) { m_discovery.setPaths(std::move(paths)); }
    std::shared_ptr<NSMetadataQuery> query() const { return m_query; }
    void setQuery(std::shared_ptr<NSMetadataQuery> query);

    // The login items of "loginwindow" and the Finder's "FXToolbarItems":
    // the stored value as read (never null), and the whole list written back.
    platform::PlistRef readAllAutolaunchItems() { return m_loginItems.read(); }
    bool writeAllAutolaunchItems(const platform::PlistRef &items) { return m_loginItems.write(items); }
    platform::PlistRef readAllToolbarItems() { return m_toolbarItems.read(); }
    bool writeAllToolbarItems(const platform::PlistRef &items) { return m_toolbarItems.write(items); }
    // The first entry whose stored "Path" names Frestle.app, or null.
    static platform::PlistRef autoLaunchedApplicationsAnyFrestleEntry(const platform::PlistRef &items);
    static bool hasAutoLaunchedApplicationsEntry(const platform::PlistRef &items);

    // One sync per source; each replaces its set whole.
    void syncIsRunningPaths() { m_discovery.syncIsRunningPaths(); }
    void syncIsAutolaunched() { m_discovery.syncIsAutolaunched(); }
    void syncIsInToolbar() { m_discovery.syncIsInToolbar(); }
    void syncIsOnHarddisk();
    // Rebuilds the rows from the four sets; never queries anything itself.
    void reSync() { m_discovery.reSync(); }
    void syncQuery();
    void pathObjects(manager::PathObjects &rows, const QString &path) { m_discovery.pathObjects(rows, path); }
    void pathObjects(manager::PathObjects &rows, const QString &path, std::optional<quint64> psn,
                     const platform::PlistRef &autolaunchedItem, const platform::PlistRef &toolbarItem)
    {
        m_discovery.pathObjects(rows, path, psn, autolaunchedItem, toolbarItem);
    }

    void queryDidStart(const NSNotification &notification);
    void queryGatheringProgress(const NSNotification &notification);
    void queryDidFinish(const NSNotification &notification);
    void queryDidUpdate(const NSNotification &notification);

    // The window's actions; the sender is ignored. An action on one copy
    // does nothing, silently, unless exactly one row is selected.
    void scanAction(const void *sender);
    void stopAction(const void *sender);
    void quitAction(const void *sender);
    void quitFinderAction(const void *sender);
    void openActivityMonitorAction(const void *sender);
    void addToAutoLaunchAction(const void *sender);
    void unAutoLaunchAction(const void *sender);
    void unToolbarAction(const void *sender);
    void showAccountsAction(const void *sender);
    void logOutAction(const void *sender);
    void revealAction(const void *sender);
    void trashAction(const void *sender);
    void deleteAction(const void *sender);
    void swapIconAction(const void *sender);

    // Whether a copy of Frestle runs; with quitting, each is sent the quit
    // event (without waiting) and a line is logged per copy.
    bool isRunningWithQuitting(bool quitting) { return m_processControl.isRunningWithQuitting(quitting); }

    // The selected rows, in the selection's order.
    QList<std::shared_ptr<const PathObject>> selectedRows() const;

    // The failures since the window last cleared them, each with its reason
    // where there is one.
    const QStringList &failures() const { return m_failures.failures(); }
    void clearFailures() { m_failures.clear(); }

private:
    void startQueryOrComplain();
    // The one selected row, or none when the selection holds no row or more.
    std::shared_ptr<const PathObject> singleSelectedRow() const;

    manager::FailureReport m_failures;
    manager::PreferenceListStore m_loginItems = manager::PreferenceListStore::loginItems(m_failures);
    manager::PreferenceListStore m_toolbarItems = manager::PreferenceListStore::toolbarItems(m_failures);
    manager::Discovery m_discovery;
    manager::ProcessControl m_processControl;
    manager::ItemActions m_itemActions;
    std::shared_ptr<NSMetadataQuery> m_query;
    NSArrayController *m_pathsArrayController = nullptr;
};
