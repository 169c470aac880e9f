/*
 * Collects what four sources say about copies and derives the table rows from it. Data moves one
 * way: a sync fills a fresh set, a setter swaps it into its field, reSync builds rows through
 * pathObjects, and setPaths stores them and calls the callback. Replacing a source set does not
 * call it, so listeners hear of a change once reSync has run. The login and toolbar syncs also
 * cache the list they read, and their records point into that list.
 */
#include "manager/Discovery.h"

#include "helpers/TNAppUtils/ProcessSerialNumbers.h"
#include "manager/FrestleEntries.h"
#include "platform/foundation/Bundle.h"
#include "platform/metadata/NSMetadataQuery.h"
#include "platform/preferences/PreferenceEntries.h"
#include "platform/processes/Processes.h"

#include <QFileInfo>

namespace manager {

namespace {

// Replaces a field unless it holds the very object already; says whether it did.
template<typename Field, typename Value>
bool replaceField(Field &field, Value &&value)
{
    // Shared pointers compare by address, so a newly built set replaces the old one even when both
    // hold the same records.
    if (field == value)
        return false;
    field = std::forward<Value>(value);
    return true;
}

// Judges by bundle identifier, whatever the folder is called; login and toolbar entries are
// matched by file name instead.
std::shared_ptr<NSBundle> frestleBundleAt(const QString &path)
{
    auto bundle = NSBundle::bundleWithPath(path);
    return bundle && bundle->bundleIdentifier() == kFrestleBundleIdentifier ? bundle : nullptr;
}

} // namespace

// The stores are kept by reference and must outlive this object. No sync runs here, so the sets
// and rows stay null until they are first set. An empty rowsChanged is allowed.
Discovery::Discovery(const PreferenceListStore &loginItems, const PreferenceListStore &toolbarItems,
                     std::function<void()> rowsChanged)
    : m_loginItems(loginItems)
    , m_toolbarItems(toolbarItems)
    , m_rowsChanged(std::move(rowsChanged))
{
}

void Discovery::setAllAutolaunchItems(platform::PlistRef items)
{
    // The records in m_isAutolaunchedPaths keep pointing at entries of the earlier list until
    // syncIsAutolaunched builds new ones.
    replaceField(m_allAutolaunchItems, std::move(items));
}

void Discovery::setAllToolbarItems(platform::PlistRef items)
{
    replaceField(m_allToolbarItems, std::move(items));
}

void Discovery::setIsRunningPaths(std::shared_ptr<const RunningPaths> paths)
{
    replaceField(m_isRunningPaths, std::move(paths));
}

void Discovery::setIsAutolaunchedPaths(std::shared_ptr<const AutolaunchedPaths> paths)
{
    replaceField(m_isAutolaunchedPaths, std::move(paths));
}

void Discovery::setIsInToolbarPaths(std::shared_ptr<const ToolbarPaths> paths)
{
    replaceField(m_isInToolbarPaths, std::move(paths));
}

void Discovery::setIsOnHarddiskPaths(std::shared_ptr<QSet<QString>> paths)
{
    // The set is shared and not copied: edits the caller makes to it afterwards show up at the
    // next reSync.
    replaceField(m_isOnHarddiskPaths, std::move(paths));
}

void Discovery::setPaths(std::shared_ptr<const PathObjects> paths)
{
    // The field is replaced before the call, so a callback that reads paths() gets the new rows.
    // Since reSync hands over a new object, it notifies even when no row differs.
    if (replaceField(m_paths, std::move(paths)) && m_rowsChanged)
        m_rowsChanged();
}

void Discovery::replaceOnHarddiskPath(const QString &oldPath, const std::optional<QString> &newPath)
{
    if (!m_isOnHarddiskPaths)
        m_isOnHarddiskPaths = std::make_shared<QSet<QString>>();
    // Removal comes first, so a new path equal to the old one ends up in the set. The rows do not
    // change until reSync.
    m_isOnHarddiskPaths->remove(oldPath);
    if (newPath)
        m_isOnHarddiskPaths->insert(*newPath);
}

void Discovery::syncIsRunningPaths()
{
    auto running = std::make_shared<RunningPaths>();
    // kNoProcess asks for the first process; GetNextProcess then updates psn itself, so skipping
    // an entry below cannot stall the walk.
    ProcessSerialNumber psn{kNoProcess, kNoProcess};
    while (GetNextProcess(&psn) == noErr) {
        const auto information = ProcessInformationCopyDictionary(&psn, kProcessDictionaryIncludeAllInformationMask);
        if (!information)
            continue;
        const QString identifier = information->value(kCFBundleIdentifierKey).toString();
        const QVariant bundlePath = information->value(kProcessBundlePathKey);
        // The serial number is stored packed into one integer, the form in which a row carries it
        // as psn.
        if (identifier == kFrestleBundleIdentifier && bundlePath.isValid())
            running->insert({bundlePath.toString(), TNAppUtils::QFAProcessSerialNumber(psn)});
    }
    setIsRunningPaths(std::move(running));
}

void Discovery::syncIsAutolaunched()
{
    auto autolaunched = std::make_shared<AutolaunchedPaths>();
    // Cached before the loop so that the records hold this list's own entry objects.
    // ItemActions::unAutoLaunch finds a row's entry by identity, so an equal entry from another
    // list would not be found.
    setAllAutolaunchItems(m_loginItems.read());
    for (const platform::PlistRef &entry : entriesOf(m_allAutolaunchItems)) {
        const QString path = platform::autoLaunchEntryPath(*entry);
        // An empty path is rejected here, and existence is not asked: a login item left behind by
        // a deleted copy stays visible and can be removed.
        if (isFrestlePath(path))
            autolaunched->insert({path, entry});
    }
    setIsAutolaunchedPaths(std::move(autolaunched));
}

void Discovery::syncIsInToolbar()
{
    auto inToolbar = std::make_shared<ToolbarPaths>();
    // ItemActions::unToolbar relies on the same identity between the records and the cached list.
    setAllToolbarItems(m_toolbarItems.read());
    for (const platform::PlistRef &entry : entriesOf(m_allToolbarItems)) {
        const QString path = platform::toolbarEntryPath(*entry);
        if (isFrestlePath(path))
            inToolbar->insert({path, entry});
    }
    setIsInToolbarPaths(std::move(inToolbar));
}

// Reads the results the query holds at this moment; it neither starts the query nor waits for it.
void Discovery::syncIsOnHarddisk(const NSMetadataQuery &query)
{
    auto onHarddisk = std::make_shared<QSet<QString>>();
    for (qsizetype index = 0; index < query.resultCount(); ++index) {
        const QString path = query.resultAtIndex(index).valueForAttribute(kMDItemPath).toString();
        // Results may be out of date, so both the file and its identifier are checked again before
        // the path is taken.
        if (QFileInfo::exists(path) && frestleBundleAt(path))
            onHarddisk->insert(path);
    }
    setIsOnHarddiskPaths(std::move(onHarddisk));
}

void Discovery::reSync()
{
    // Rows are built into a new set, leaving the current one intact for whoever still holds it. A
    // copy known just from a login item and the toolbar gets its row in the login group; the
    // toolbar group skips it, yet isInToolbar is true because pathObjects consults that set too.
    auto rows = std::make_shared<PathObjects>();
    if (m_isOnHarddiskPaths) {
        for (const QString &path : *m_isOnHarddiskPaths)
            pathObjects(*rows, path);
    }
    // The known paths are refreshed between groups only: records of one group
    // that share a path build equal rows, which the set holds once.
    const auto addGroup = [&](const auto &records) {
        if (!records)
            return;
        const QSet<QString> known = rows->pathSet();
        for (const auto &record : *records) {
            if (!known.contains(record.path))
                pathObjects(*rows, record.path);
        }
    };
    addGroup(m_isRunningPaths);
    addGroup(m_isAutolaunchedPaths);
    addGroup(m_isInToolbarPaths);
    setPaths(std::move(rows));
}

void Discovery::pathObjects(PathObjects &rows, const QString &path)
{
    // Gathers one record per source for the path. Of several records with the same path, the row
    // can act on the one that firstWithPath returns.
    const RunningPathRecord *running = m_isRunningPaths ? m_isRunningPaths->firstWithPath(path) : nullptr;
    const AutolaunchPathRecord *autolaunched = m_isAutolaunchedPaths ? m_isAutolaunchedPaths->firstWithPath(path) : nullptr;
    const ToolbarPathRecord *inToolbar = m_isInToolbarPaths ? m_isInToolbarPaths->firstWithPath(path) : nullptr;
    pathObjects(rows, path, running ? std::optional(running->psn) : std::nullopt,
                autolaunched ? autolaunched->autolaunchItem : nullptr, inToolbar ? inToolbar->toolbarItem : nullptr);
}

void Discovery::pathObjects(PathObjects &rows, const QString &path, std::optional<quint64> psn,
                            const platform::PlistRef &autolaunchedItem, const platform::PlistRef &toolbarItem)
{
    auto row = std::make_shared<PathObject>();
    row->path = path;
    row->displayPath = path;
    // True as of this moment; ItemActions::addToAutoLaunch therefore looks at the disk again
    // before it relies on the row.
    row->exists = QFileInfo::exists(path);
    // Flags are looked up here, apart from the psn and entries passed in, so a direct caller must
    // pass values that agree with the sets.
    row->isRunning = m_isRunningPaths && m_isRunningPaths->firstWithPath(path);
    row->psn = psn;
    row->isAutolaunched = m_isAutolaunchedPaths && m_isAutolaunchedPaths->firstWithPath(path);
    row->autolaunchItem = autolaunchedItem;
    row->isInToolbar = m_isInToolbarPaths && m_isInToolbarPaths->firstWithPath(path);
    row->toolbarItem = toolbarItem;
    // Version 345 with short version 1.2 reads "1.2 (345)"; with 345 alone it reads "345".
    if (const auto bundle = frestleBundleAt(path)) {
        const QString version = bundle->bundleVersion();
        const QString shortVersion = bundle->shortVersionString();
        if (!version.isNull())
            row->version = version;
        // A bundle that lacks one of the two shows the other alone.
        if (!version.isNull() && !shortVersion.isNull())
            row->versionString = QStringLiteral("%1 (%2)").arg(shortVersion, version);
        else if (!version.isNull() || !shortVersion.isNull())
            row->versionString = shortVersion.isNull() ? version : shortVersion;
    } else {
        // No bundle with the expected identifier at the path, so there is no version to show.
        row->version = QString();
        row->versionString = QString();
    }
    rows.insert(std::move(row));
}

} // namespace manager
