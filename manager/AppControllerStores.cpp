// The two preference stores the manager reads and rewrites: the login
// window's login items and the Finder's toolbar items. Entries are never
// changed here: a read gives the stored value as it is, a write replaces the
// whole list.
#include "manager/AppController.h"

#include "manager/FrestleEntries.h"
#include "platform/foundation/SystemBeep.h"
#include "platform/foundation/SystemLog.h"
#include "platform/preferences/CFPreferences.h"
#include "platform/preferences/PreferenceEntries.h"

namespace {

platform::PlistRef readList(const QString &key, const QString &domain)
{
    // Synchronise first, so that what another process wrote is seen.
    if (!CFPreferencesSynchronize(domain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost)) {
        NSBeep();
        NSLog("Error: CFPreferencesSynchronize");
    }
    platform::PlistRef value = CFPreferencesCopyValue(key, domain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    return value ? value : platform::PlistArray::create(platform::PlistMutability::Immutable);
}

bool writeList(const platform::PlistRef &items, const QString &key, const QString &domain)
{
    CFPreferencesSetValue(key, items, domain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    return CFPreferencesSynchronize(domain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
}

} // namespace

platform::PlistRef AppController::readAllAutolaunchItems()
{
    return readList(platform::kAutoLaunchedApplicationsKey, platform::kLoginWindowDomain);
}

bool AppController::writeAllAutolaunchItems(const platform::PlistRef &items)
{
    return writeList(items, platform::kAutoLaunchedApplicationsKey, platform::kLoginWindowDomain);
}

platform::PlistRef AppController::readAllToolbarItems()
{
    return readList(platform::kToolbarItemsKey, platform::kFinderDomain);
}

bool AppController::writeAllToolbarItems(const platform::PlistRef &items)
{
    return writeList(items, platform::kToolbarItemsKey, platform::kFinderDomain);
}

platform::PlistRef AppController::autoLaunchedApplicationsAnyFrestleEntry(const platform::PlistRef &items)
{
    const auto list = items ? items->asArray() : nullptr;
    if (!list)
        return nullptr;
    for (const platform::PlistRef &entry : list->items()) {
        const auto record = entry->asDictionary();
        const QString path = record ? record->stringForKey(platform::kLoginItemPathKey).value_or(QString()) : QString();
        // The stored path, not standardised: only its last component counts.
        if (manager::isFrestlePath(path))
            return entry;
    }
    return nullptr;
}

bool AppController::hasAutoLaunchedApplicationsEntry(const platform::PlistRef &items)
{
    return autoLaunchedApplicationsAnyFrestleEntry(items) != nullptr;
}
