#pragma once
// Discovery and status: one set per source of copies of Frestle (copies on
// disk, running copies, login items, Finder toolbar items), merged into the
// table rows with one row per distinct path. Paths of different sources
// match by exact string equality only. A sync replaces its set whole;
// reSync rebuilds the rows from the four sets and never queries anything
// itself, so an action that changed a source runs that source's sync, then
// reSync.

#include "manager/PathObject.h"
#include "manager/PathRecords.h"
#include "manager/PreferenceListStore.h"
#include "platform/foundation/PropertyListValue.h"

#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class NSMetadataQuery;

namespace manager {

class Discovery
{
public:
    using RunningPaths = RecordSet<RunningPathRecord>;
    using AutolaunchedPaths = RecordSet<AutolaunchPathRecord>;
    using ToolbarPaths = RecordSet<ToolbarPathRecord>;

    // The stores are read by the login-item and toolbar syncs; rowsChanged
    // is called after every replacement of the rows.
    Discovery(const PreferenceListStore &loginItems, const PreferenceListStore &toolbarItems,
              std::function<void()> rowsChanged);

    // The sets, the cached lists and the rows. A setter handed the object
    // the field holds does nothing.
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
    // Mutable: the trash and delete actions edit it in place before a re-sync.
    std::shared_ptr<QSet<QString>> isOnHarddiskPaths() const { return m_isOnHarddiskPaths; }
    void setIsOnHarddiskPaths(std::shared_ptr<QSet<QString>> paths);
    std::shared_ptr<const PathObjects> paths() const { return m_paths; }
    void setPaths(std::shared_ptr<const PathObjects> paths);

    // Edits the disk set in place: the old path goes, the new one (if any)
    // comes. The set is made when there is none yet.
    void replaceOnHarddiskPath(const QString &oldPath, const std::optional<QString> &newPath);

    // One sync per source; each replaces its set whole, and the login and
    // toolbar syncs the cached list they read.
    void syncIsRunningPaths();
    void syncIsAutolaunched();
    void syncIsInToolbar();
    void syncIsOnHarddisk(const NSMetadataQuery &query);
    void reSync();

    // The row for a path, its serial number and entries looked up in the sets.
    void pathObjects(PathObjects &rows, const QString &path);
    void pathObjects(PathObjects &rows, const QString &path, std::optional<quint64> psn,
                     const platform::PlistRef &autolaunchedItem, const platform::PlistRef &toolbarItem);

private:
    const PreferenceListStore &m_loginItems;
    const PreferenceListStore &m_toolbarItems;
    std::function<void()> m_rowsChanged;

    platform::PlistRef m_allAutolaunchItems;
    platform::PlistRef m_allToolbarItems;
    std::shared_ptr<const RunningPaths> m_isRunningPaths;
    std::shared_ptr<const AutolaunchedPaths> m_isAutolaunchedPaths;
    std::shared_ptr<const ToolbarPaths> m_isInToolbarPaths;
    std::shared_ptr<QSet<QString>> m_isOnHarddiskPaths;
    std::shared_ptr<const PathObjects> m_paths;
};

} // namespace manager
