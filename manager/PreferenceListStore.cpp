/*
 * Reads and replaces one preference value, addressed by a domain and a key for the current user on
 * any host. Two factories fix that pair for the login items and the Finder's toolbar items. The
 * store keeps no copy of a list, so a caller that edits one holds on to what it read and hands
 * back a complete replacement. Two free functions then take entries out of such a value and accept
 * one that is null or not an array.
 */
#include "manager/PreferenceListStore.h"

#include "manager/FrestleEntries.h"
#include "platform/preferences/CFPreferences.h"
#include "platform/preferences/PreferenceEntries.h"

namespace manager {

PreferenceListStore::PreferenceListStore(QString domain, QString key, FailureReport &failures)
    : m_domain(std::move(domain))
    , m_key(std::move(key))
    , m_failures(&failures)
{
}

PreferenceListStore PreferenceListStore::loginItems(FailureReport &failures)
{
    return {platform::kLoginWindowDomain, platform::kAutoLaunchedApplicationsKey, failures};
}

PreferenceListStore PreferenceListStore::toolbarItems(FailureReport &failures)
{
    return {platform::kFinderDomain, platform::kToolbarItemsKey, failures};
}

platform::PlistRef PreferenceListStore::read() const
{
    if (!CFPreferencesSynchronize(m_domain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost))
        m_failures->fail(QStringLiteral("Error: CFPreferencesSynchronize"));
    platform::PlistRef value = CFPreferencesCopyValue(m_key, m_domain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    return value ? value : platform::PlistArray::create(platform::PlistMutability::Immutable);
}

bool PreferenceListStore::write(const platform::PlistRef &items) const
{
    // Setting only changes the value held by CFPreferences; the synchronise after it writes it
    // out, so its result is the one that tells whether the write succeeded.
    CFPreferencesSetValue(m_key, items, m_domain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    return CFPreferencesSynchronize(m_domain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
}

platform::PlistRef autoLaunchedApplicationsAnyFrestleEntry(const platform::PlistRef &items)
{
    for (const platform::PlistRef &entry : entriesOf(items)) {
        const auto record = entry->asDictionary();
        // An entry that is no dictionary, or has no string under the key, yields an empty path,
        // which does not count as Frestle and is passed over.
        const QString path = record ? record->stringForKey(platform::kLoginItemPathKey).value_or(QString()) : QString();
        // The stored path, not standardised: only its last component counts.
        if (isFrestlePath(path))
            return entry;
    }
    return nullptr;
}

std::vector<platform::PlistRef> entriesOf(const platform::PlistRef &list)
{
    const auto array = list ? list->asArray() : nullptr;
    return array ? array->items() : std::vector<platform::PlistRef>();
}

} // namespace manager
