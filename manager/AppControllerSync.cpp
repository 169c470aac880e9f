// Discovery: one set per source (copies on disk, running copies, login items,
// toolbar items), merged into one row per distinct path. Paths of different
// sources match by exact string equality only.
#include "manager/AppController.h"

#include "helpers/TNAppUtils/ProcessSerialNumbers.h"
#include "manager/FrestleEntries.h"
#include "platform/foundation/Bundle.h"
#include "platform/metadata/NSMetadataQuery.h"
#include "platform/preferences/PreferenceEntries.h"
#include "platform/processes/Processes.h"

#include <QFileInfo>

namespace {

// The entries of a list as read; a stored value that is not an array has none.
std::vector<platform::PlistRef> entriesOf(const platform::PlistRef &list)
{
    // A null list counts as empty too, so the sync loops need no check of their own. The vector is
    // a copy, but it holds the same entry objects as the list.
    const auto array = list ? list->asArray() : nullptr;
    return array ? array->items() : std::vector<platform::PlistRef>();
}

// Goes by the bundle identifier alone, so a copy renamed on disk still passes. Null means that no
// bundle was found at the path or that it carries another identifier.
std::shared_ptr<NSBundle> frestleBundleAt(const QString &path)
{
    auto bundle = NSBundle::bundleWithPath(path);
    return bundle && bundle->bundleIdentifier() == manager::kFrestleBundleIdentifier ? bundle : nullptr;
}

} // namespace

void AppController::syncIsRunningPaths()
{
    auto running = std::make_shared<RunningPaths>();
    // Starting from kNoProcess makes the first call give the first process. The loop condition
    // then moves psn on in place, and a result other than noErr, the end of the list included,
    // stops the walk.
    ProcessSerialNumber psn{kNoProcess, kNoProcess};
    while (GetNextProcess(&psn) == noErr) {
        const auto information = ProcessInformationCopyDictionary(&psn, kProcessDictionaryIncludeAllInformationMask);
        // A process that yields no information, for instance because it has just quit, is passed
        // over; the walk goes on from the same psn.
        if (!information)
            continue;
        const QString identifier = information->value(kCFBundleIdentifierKey).toString();
        const QVariant bundlePath = information->value(kProcessBundlePathKey);
        // The path is the key under which the sources are merged, so a process without one cannot
        // be recorded even when its identifier matches.
        if (identifier == manager::kFrestleBundleIdentifier && bundlePath.isValid())
            running->insert({bundlePath.toString(), TNAppUtils::QFAProcessSerialNumber(psn)});
    }
    setIsRunningPaths(std::move(running));
}

void AppController::syncIsAutolaunched()
{
    auto autolaunched = std::make_shared<AutolaunchedPaths>();
    // The list is stored first because the loop reads it back from m_allAutolaunchItems; the
    // records thus share their entry objects with the cached list.
    setAllAutolaunchItems(readAllAutolaunchItems());
    for (const platform::PlistRef &entry : entriesOf(m_allAutolaunchItems)) {
        const QString path = platform::autoLaunchEntryPath(*entry);
        // Tests the file name and not the disk: a login item whose copy is gone still gets a row,
        // with exists false.
        if (manager::isFrestlePath(path))
            autolaunched->insert({path, entry});
    }
    setIsAutolaunchedPaths(std::move(autolaunched));
}

void AppController::syncIsInToolbar()
{
    auto inToolbar = std::make_shared<ToolbarPaths>();
    // Same order as for the login items: cache the list, then take the records from the cached
    // entries.
    setAllToolbarItems(readAllToolbarItems());
    for (const platform::PlistRef &entry : entriesOf(m_allToolbarItems)) {
        const QString path = platform::toolbarEntryPath(*entry);
        if (manager::isFrestlePath(path))
            inToolbar->insert({path, entry});
    }
    setIsInToolbarPaths(std::move(inToolbar));
}

void AppController::syncIsOnHarddisk()
{
    auto onHarddisk = std::make_shared<QSet<QString>>();
    for (qsizetype index = 0; index < m_query->resultCount(); ++index) {
        const QString path = m_query->resultAtIndex(index).valueForAttribute(kMDItemPath).toString();
        // The search index can still list a file that is gone, hence the check on disk. A result
        // without a path gives an empty string, which fails that check as well.
        if (QFileInfo::exists(path) && frestleBundleAt(path))
            onHarddisk->insert(path);
    }
    setIsOnHarddiskPaths(std::move(onHarddisk));
}

void AppController::syncQuery()
{
    // Must come before reSync, which reads the disk set stored here. The other three sets are used
    // as their last syncs left them.
    syncIsOnHarddisk();
    reSync();
}

void AppController::reSync()
{
    // The disk set goes first and the other sources add just the paths that have no row yet.
    // Skipping loses nothing, since pathObjects looks a path up in all the record sets: a copy
    // both on disk and running gets its row from the first loop, already marked as running.
    auto rows = std::make_shared<manager::PathObjects>();
    if (m_isOnHarddiskPaths) {
        for (const QString &path : *m_isOnHarddiskPaths)
            pathObjects(*rows, path);
    }
    // The known paths are refreshed between groups only: records of one group
    // that share a path build equal rows, which the set holds once.
    const auto addGroup = [&](const auto &records) {
        // A source that has not been synced yet has a null set and adds no rows.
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

void AppController::pathObjects(manager::PathObjects &rows, const QString &path)
{
    // Where several records share the path, as with two processes of one copy, the row carries the
    // one that firstWithPath returns. A missing set or record becomes nullopt or a null entry.
    const manager::RunningPathRecord *running = m_isRunningPaths ? m_isRunningPaths->firstWithPath(path) : nullptr;
    const manager::AutolaunchPathRecord *autolaunched =
        m_isAutolaunchedPaths ? m_isAutolaunchedPaths->firstWithPath(path) : nullptr;
    const manager::ToolbarPathRecord *inToolbar = m_isInToolbarPaths ? m_isInToolbarPaths->firstWithPath(path) : nullptr;
    pathObjects(rows, path, running ? std::optional(running->psn) : std::nullopt,
                autolaunched ? autolaunched->autolaunchItem : nullptr,
                inToolbar ? inToolbar->toolbarItem : nullptr);
}

void AppController::pathObjects(manager::PathObjects &rows, const QString &path, std::optional<quint64> psn,
                                const platform::PlistRef &autolaunchedItem, const platform::PlistRef &toolbarItem)
{
    auto row = std::make_shared<PathObject>();
    row->path = path;
    row->displayPath = path;
    row->exists = QFileInfo::exists(path);
    // The three flags come from the sets and not from the arguments: passing a psn for a path
    // outside the running set leaves isRunning false.
    row->isRunning = m_isRunningPaths && m_isRunningPaths->firstWithPath(path);
    row->psn = psn;
    row->isAutolaunched = m_isAutolaunchedPaths && m_isAutolaunchedPaths->firstWithPath(path);
    row->autolaunchItem = autolaunchedItem;
    row->isInToolbar = m_isInToolbarPaths && m_isInToolbarPaths->firstWithPath(path);
    row->toolbarItem = toolbarItem;
    // With short version 1.2 and version 345 the row shows "1.2 (345)". When both are null, the
    // two fields keep what PathObject starts with.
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
        // Reached for a path that is gone or holds some other bundle; the row stays in the table
        // without a version.
        row->version = QString();
        row->versionString = QString();
    }
    rows.insert(std::move(row));
}
