#include "manager/AppController.h"

#include "manager/BooleanTransformers.h"
#include "manager/FrestleEntries.h"
#include "platform/appkit/NSArrayController.h"
#include "platform/foundation/SystemBeep.h"
#include "platform/foundation/SystemLog.h"
#include "platform/metadata/NSMetadataQuery.h"

namespace {

// Replaces a field unless it holds the very object already; says whether it did.
template<typename Field, typename Value>
bool replaceField(Field &field, Value &&value)
{
    if (field == value)
        return false;
    field = std::forward<Value>(value);
    return true;
}

} // namespace

void AppController::initialize()
{
    NSValueTransformer::setValueTransformer(std::make_shared<BOOLToStringTransformer>(),
                                            QStringLiteral("BOOLToStringTransformer"));
    NSValueTransformer::setValueTransformer(std::make_shared<BOOLToColorTransformer>(),
                                            QStringLiteral("BOOLToColorTransformer"));
}

AppController::AppController()
{
    setQuery(std::make_shared<NSMetadataQuery>());
    m_query->setPredicate(NSPredicate::predicateWithFormat(
        QStringLiteral("%K = %@ AND %K = %@"),
        {kMDItemKind, QStringLiteral("Application"), kMDItemFSName, manager::kFrestleBundleName}));
    m_query->setSearchScopes({NSMetadataQueryLocalComputerScope});
    m_query->setNotificationBatchingInterval(0.5);

    NSNotificationCenter *center = NSNotificationCenter::defaultCenter();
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
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}

void AppController::setAllAutolaunchItems(platform::PlistRef items)
{
    replaceField(m_allAutolaunchItems, std::move(items));
}

void AppController::setAllToolbarItems(platform::PlistRef items)
{
    replaceField(m_allToolbarItems, std::move(items));
}

void AppController::setIsRunningPaths(std::shared_ptr<const RunningPaths> paths)
{
    replaceField(m_isRunningPaths, std::move(paths));
}

void AppController::setIsAutolaunchedPaths(std::shared_ptr<const AutolaunchedPaths> paths)
{
    replaceField(m_isAutolaunchedPaths, std::move(paths));
}

void AppController::setIsInToolbarPaths(std::shared_ptr<const ToolbarPaths> paths)
{
    replaceField(m_isInToolbarPaths, std::move(paths));
}

void AppController::setIsOnHarddiskPaths(std::shared_ptr<QSet<QString>> paths)
{
    replaceField(m_isOnHarddiskPaths, std::move(paths));
}

void AppController::setPaths(std::shared_ptr<const manager::PathObjects> paths)
{
    if (replaceField(m_paths, std::move(paths)))
        didChangeValueForKey(QStringLiteral("paths"));
}

void AppController::setQuery(std::shared_ptr<NSMetadataQuery> query)
{
    replaceField(m_query, std::move(query));
}

void AppController::awakeFromNib()
{
    // The table view is bound to the array controller's sort descriptors.
    if (m_pathsArrayController) {
        m_pathsArrayController->setSortDescriptors({
            NSSortDescriptor(QStringLiteral("version"), false, NSSortComparison::Compare),
            NSSortDescriptor(QStringLiteral("displayPath"), true, NSSortComparison::CaseInsensitiveCompare),
        });
    }
    syncIsRunningPaths();
    syncIsAutolaunched();
    syncIsInToolbar();
    startQueryOrComplain();
}

void AppController::startQueryOrComplain()
{
    if (!m_query->startQuery()) {
        NSBeep();
        NSLog("ERROR: Could not start Spotlight query.");
    }
}

void AppController::queryDidStart(const NSNotification &)
{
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

void AppController::scanAction(const void *)
{
    m_query->stopQuery();
    setPaths(nullptr);
    syncIsRunningPaths();
    syncIsAutolaunched();
    syncIsInToolbar();
    startQueryOrComplain();
}

void AppController::stopAction(const void *)
{
    if (m_query)
        m_query->stopQuery();
}
