/*
 * Converts list entries to paths and builds new entries from paths. Both readers standardise the
 * path they find, and give an empty string for an entry of the wrong shape. What toolbarFileEntry
 * builds is one of the two forms that toolbarEntryPath reads back.
 */
#include "platform/preferences/PreferenceEntries.h"

#include "platform/foundation/PathStandardization.h"

#include <QUrl>

namespace platform {

namespace {

const QString kFileDataKey = QStringLiteral("file-data");
const QString kURLStringKey = QStringLiteral("_CFURLString");
const QString kURLStringTypeKey = QStringLiteral("_CFURLStringType");
constexpr qint64 kURLStringTypePath = 0;
constexpr qint64 kURLStringTypeURL = 15;

} // namespace

QString autoLaunchEntryPath(const PlistValue &entry)
{
    const auto record = entry.asDictionary();
    if (!record)
        return {};
    return stringByStandardizingPath(record->stringForKey(kLoginItemPathKey).value_or(QString()));
}

QString toolbarEntryPath(const PlistValue &entry)
{
    const auto record = entry.asDictionary();
    const auto fileData = record ? record->dictionaryForKey(kFileDataKey) : nullptr;
    if (!fileData)
        return {};
    const PlistRef type = fileData->value(kURLStringTypeKey);
    const auto location = fileData->stringForKey(kURLStringKey);
    const std::optional<double> typeNumber = type ? type->asNumber() : std::nullopt;
    if (!typeNumber || !location || location->isEmpty())
        return {};
    QUrl url;
    // The cast drops a fraction, so a real 15.0 counts as 15. A number that is neither type leaves
    // the URL empty, which is not valid and gives the empty result below.
    if (qint64(*typeNumber) == kURLStringTypePath)
        url = QUrl::fromLocalFile(*location);
    else if (qint64(*typeNumber) == kURLStringTypeURL)
        url = QUrl(*location, QUrl::StrictMode);
    if (!url.isValid())
        return {};
    return stringByStandardizingPath(url.path(QUrl::FullyDecoded));
}

PlistRef autoLaunchEntry(const QString &path, const std::optional<QByteArray> &aliasData)
{
    auto entry = PlistDictionary::create();
    entry->set(kLoginItemHideKey, PlistValue::fromBool(false));
    entry->set(kLoginItemPathKey, PlistValue::fromString(path));
    // Without alias data the key is left out, not set to empty data.
    if (aliasData)
        entry->set(kLoginItemAliasDataKey, PlistValue::fromData(*aliasData));
    return entry;
}

PlistRef toolbarFileEntry(const QString &path)
{
    auto fileData = PlistDictionary::create();
    // Encoded, a "#" or "?" in a file name stays part of the path; bare, it would end the path
    // when the URL is parsed again.
    fileData->set(kURLStringKey, PlistValue::fromString(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)));
    fileData->set(kURLStringTypeKey, PlistValue::fromInteger(kURLStringTypeURL));
    auto entry = PlistDictionary::create();
    entry->set(kFileDataKey, fileData);
    return entry;
}

} // namespace platform
