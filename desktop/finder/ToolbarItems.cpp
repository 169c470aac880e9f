#include "desktop/finder/ToolbarItems.h"

#include "platform/foundation/PathStandardization.h"
#include "platform/foundation/PropertyListValue.h"
#include "platform/foundation/SystemLog.h"
#include "platform/preferences/CFPreferences.h"

#include <QFileInfo>
#include <QUrl>

namespace finder {

namespace {

using platform::PlistArray;
using platform::PlistDictionary;
using platform::PlistRef;
using platform::PlistValue;

const QString kFileDataKey = QStringLiteral("file-data");
const QString kURLStringKey = QStringLiteral("_CFURLString");
const QString kURLStringTypeKey = QStringLiteral("_CFURLStringType");
const QString kItemIdentifierKey = QStringLiteral("item-id");
constexpr qint64 kPathStringType = 0;
constexpr qint64 kURLStringType = 15;

std::shared_ptr<PlistArray> defaultEntries()
{
    auto view = PlistDictionary::create();
    view->set(kItemIdentifierKey, PlistValue::fromString(kViewItemIdentifier));
    return PlistArray::create(platform::PlistMutability::Mutable, {view});
}

std::optional<QString> entryPath(const PlistDictionary &entry)
{
    const auto fileData = entry.dictionaryForKey(kFileDataKey);
    if (!fileData)
        return std::nullopt;
    const std::optional<qint64> type = fileData->integerForKey(kURLStringTypeKey);
    const std::optional<QString> location = fileData->stringForKey(kURLStringKey);
    if (!type || !location)
        return std::nullopt;
    QString path;
    if (*type == kPathStringType)
        path = *location;
    else if (*type == kURLStringType)
        path = QUrl(*location).toLocalFile();
    if (path.isEmpty())
        return std::nullopt;
    return stringByStandardizingPath(path);
}

// An application shows its name without the extension, as in the Finder.
QString displayName(const QString &path)
{
    const QFileInfo info(path);
    return info.suffix().compare(QLatin1String("app"), Qt::CaseInsensitive) == 0 ? info.completeBaseName()
                                                                                 : info.fileName();
}

std::optional<ToolbarItem> itemOf(const PlistRef &value)
{
    const auto entry = value ? value->asDictionary() : nullptr;
    if (!entry)
        return std::nullopt;
    if (const std::optional<QString> identifier = entry->stringForKey(kItemIdentifierKey);
        identifier == kViewItemIdentifier)
        return ToolbarItem{*identifier, {}, {}};
    if (const std::optional<QString> path = entryPath(*entry))
        return ToolbarItem{{}, *path, displayName(*path)};
    return std::nullopt;
}

std::shared_ptr<const PlistArray> storedEntries()
{
    if (!CFPreferencesSynchronize(kFinderDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost))
        NSLogLine(QStringLiteral("Could not read the toolbar items: ") + platform::preferencesError(kFinderDomain));
    const PlistRef stored =
        CFPreferencesCopyValue(kToolbarItemsKey, kFinderDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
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
    auto entries = stored ? PlistArray::create(platform::PlistMutability::Mutable, stored->items()) : defaultEntries();
    auto fileData = PlistDictionary::create();
    fileData->set(kURLStringKey, PlistValue::fromString(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)));
    fileData->set(kURLStringTypeKey, PlistValue::fromInteger(kURLStringType));
    auto entry = PlistDictionary::create();
    entry->set(kFileDataKey, fileData);
    entries->append(entry);
    CFPreferencesSetValue(kToolbarItemsKey, entries, kFinderDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    if (CFPreferencesSynchronize(kFinderDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost))
        return true;
    NSLogLine(QStringLiteral("Could not write the toolbar items: ") + platform::preferencesError(kFinderDomain));
    return false;
}

} // namespace finder
