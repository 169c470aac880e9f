#pragma once
// Frestle Manager's one controller: the application's delegate, the model
// behind its window and the owner of the metadata query that finds copies of
// Frestle. It keeps one set per source (copies on disk, running copies, login
// items, Finder toolbar items), merges them into the table rows ("paths",
// observable under that key) and carries out the window's actions. Failures
// the user should notice are a beep and one log line; nothing is asked.

#include "manager/PathObject.h"
#include "manager/PathRecords.h"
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
    using RunningPaths = manager::RecordSet<manager::RunningPathRecord>;
    using AutolaunchedPaths = manager::RecordSet<manager::AutolaunchPathRecord>;
    using ToolbarPaths = manager::RecordSet<manager::ToolbarPathRecord>;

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

    // Sorts the table, runs the first syncs and starts the query.
    void awakeFromNib();
    bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }

    // Accessors. A setter handed the object the field holds does nothing.
    platform::PlistRef allAutolaunchItems() const { return m_allAutolaunchItems; }
    void setAllAutolaunchItems(platform::PlistRef items);
    platform::PlistRef allToolbarItems() const { return m_allToolbarItems; }
    void setAllToolbarItems(platform::PlistRef items);
    std::shared_ptr<const RunningPaths> isRunningPaths() const { return m_isRunningPaths; }
    void setIsRunningPaths(std::shared_ptr<const RunningPaths> paths);
    std::shared_ptr<const AutolaunchedPaths> isAutolaunchedPaths() const { return m_isAutolaunchedPaths; }
    void setIsAutolaunchedPaths(std::shared_ptr<const AutolaunchedPaths> paths);
    std::shared_ptr<const ToolbarPaths> isInToolbarPaths() const { return m_isInToolbarPaths; }
    void setIsInToolbarPaths(std::shared_ptr<const ToolbarPaths> paths);
    // Mutable: the item actions edit it in place before a re-sync.
    std::shared_ptr<QSet<QString>> isOnHarddiskPaths() const { return m_isOnHarddiskPaths; }
    void setIsOnHarddiskPaths(std::shared_ptr<QSet<QString>> paths);
    // The rows; every replacement is announced under "paths".
    std::shared_ptr<const manager::PathObjects> paths() const { return m_paths; }
    void setPaths(std::shared_ptr<const manager::PathObjects> paths);
    std::shared_ptr<NSMetadataQuery> query() const { return m_query; }
    void setQuery(std::shared_ptr<NSMetadataQuery> query);

    // The login items of "loginwindow" and the Finder's "FXToolbarItems":
    // the stored value as read (never null), and the whole list written back.
    platform::PlistRef readAllAutolaunchItems();
    bool writeAllAutolaunchItems(const platform::PlistRef &items);
    platform::PlistRef readAllToolbarItems();
    bool writeAllToolbarItems(const platform::PlistRef &items);
    // The first entry whose stored "Path" names Frestle.app, or null.
    static platform::PlistRef autoLaunchedApplicationsAnyFrestleEntry(const platform::PlistRef &items);
    static bool hasAutoLaunchedApplicationsEntry(const platform::PlistRef &items);

    // One sync per source; each replaces its set whole.
    void syncIsRunningPaths();
    void syncIsAutolaunched();
    void syncIsInToolbar();
    void syncIsOnHarddisk();
    // Rebuilds the rows from the four sets; never queries anything itself.
    void reSync();
    void syncQuery();
    void pathObjects(manager::PathObjects &rows, const QString &path);
    void pathObjects(manager::PathObjects &rows, const QString &path, std::optional<quint64> psn,
                     const platform::PlistRef &autolaunchedItem, const platform::PlistRef &toolbarItem);

    void queryDidStart(const NSNotification &notification);
    void queryGatheringProgress(const NSNotification &notification);
    void queryDidFinish(const NSNotification &notification);
    void queryDidUpdate(const NSNotification &notification);

    // The window's actions; the sender is ignored.
    void scanAction(const void *sender);
    void stopAction(const void *sender);
    void quitAction(const void *sender);
    void quitFinderAction(const void *sender);
    void openActivityMonitorAction(const void *sender);

    // Whether a copy of Frestle runs; with quitting, each is sent the quit
    // event (without waiting) and a line is logged per copy.
    bool isRunningWithQuitting(bool quitting);

private:
    void startQueryOrComplain();

    platform::PlistRef m_allAutolaunchItems;
    platform::PlistRef m_allToolbarItems;
    std::shared_ptr<const RunningPaths> m_isRunningPaths;
    std::shared_ptr<const AutolaunchedPaths> m_isAutolaunchedPaths;
    std::shared_ptr<const ToolbarPaths> m_isInToolbarPaths;
    std::shared_ptr<QSet<QString>> m_isOnHarddiskPaths;
    std::shared_ptr<const manager::PathObjects> m_paths;
    std::shared_ptr<NSMetadataQuery> m_query;
    NSArrayController *m_pathsArrayController = nullptr;
};
