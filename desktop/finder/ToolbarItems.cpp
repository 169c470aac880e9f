/*
 * Reads and extends the list of toolbar entries in the Finder's preferences. Reading and adding
 * both start from storedEntries, which synchronises the domain first, and both fall back to the
 * same default list when it returns null. Reading turns entries into items and skips those it
 * cannot show, while adding works on the raw entries, so the skipped ones survive a write.
 */
#include "desktop/finder/ToolbarItems.h"

#include "platform/foundation/PropertyListValue.h"
#include "platform/foundation/SystemLog.h"
#include "platform/preferences/CFPreferences.h"
#include "platform/preferences/PreferenceEntries.h"

#include <QFileInfo>

namespace finder {

namespace {

using platform::kFinderDomain;
using platform::kToolbarItemsKey;
using platform::PlistArray;
using platform::PlistDictionary;
using platform::PlistRef;
using platform::PlistValue;

std::shared_ptr<PlistArray> defaultEntries()
{
    auto view = PlistDictionary::create();
    view->set(platform::kToolbarItemIdentifierKey, PlistValue::fromString(kViewItemIdentifier));
    return PlistArray::create(platform::PlistMutability::Mutable, {view});
}

// An application shows its name without the extension, as in the Finder.
QString displayName(const QString &path)
{
    const QFileInfo info(path);
    return info.suffix().compare(QLatin1String("app"), Qt::CaseInsensitive) == 0 ? info.completeBaseName()
                                                                                 : info.fileName();
}

// The view identifier is tested first and wins even if the entry also has a path. An entry with
// another identifier can still be shown if it yields a path.
std::optional<ToolbarItem> itemOf(const PlistRef &value)
{
    const auto entry = value ? value->asDictionary() : nullptr;
    if (!entry)
        return std::nullopt;
    if (const std::optional<QString> identifier = entry->stringForKey(platform::kToolbarItemIdentifierKey);
        identifier == kViewItemIdentifier)
        return ToolbarItem{*identifier, {}, {}};
    if (const QString path = platform::toolbarEntryPath(*entry); !path.isEmpty())
        return ToolbarItem{{}, path, displayName(path)};
    return std::nullopt;
}

std::shared_ptr<const PlistArray> storedEntries()
{
    // A failed synchronisation is only logged; the value is then read anyway from what the
    // preferences hold.
    if (!CFPreferencesSynchronize(kFinderDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost))
        NSLogLine(QStringLiteral("Could not read the toolbar items: ") + platform::preferencesError(kFinderDomain));
    const PlistRef stored =
        CFPreferencesCopyValue(kToolbarItemsKey, kFinderDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    // Null stands both for no stored value and for one that asArray does not give as an array. An
    // empty array is not null, so a toolbar stored without entries stays empty.
    return stored ? std::shared_ptr<const PlistValue>(stored)->asArray() : nullptr;
}

} // namespace

QList<ToolbarItem> readToolbarItems()
{
    const std::shared_ptr<const PlistArray> stored = storedEntries();
    QList<ToolbarItem> items;
    for (const PlistRef &entry : stored ? stored->items() : defaultEntries()->items()) {
        if (std::optional<ToolbarItem> item = itemOf(entry))
            items.append(std::move(*item));
    }
    return items;
}

bool addToolbarItem(const QString &path)
{
    const std::shared_ptr<const PlistArray> stored = storedEntries();
    // The stored entries are copied into a mutable array, since the stored one is const. Nothing
    // looks for the path among them, so adding it twice gives two entries.
    auto entries = stored ? PlistArray::create(platform::PlistMutability::Mutable, stored->items()) : defaultEntries();
    entries->append(platform::toolbarFileEntry(path));
    CFPreferencesSetValue(kToolbarItemsKey, entries, kFinderDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    // Setting the value is not enough: the result depends on this second synchronisation, which
    // writes the change out.
    if (CFPreferencesSynchronize(kFinderDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost))
        return true;
    NSLogLine(QStringLiteral("Could not write the toolbar items: ") + platform::preferencesError(kFinderDomain));
    return false;
}

} // namespace finder
