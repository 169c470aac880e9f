#include "manager/FrestleEntries.h"

#include "platform/foundation/PathStandardization.h"

#include <QUrl>

namespace manager {

namespace {
constexpr qint64 kURLStringTypePath = 0;
constexpr qint64 kURLStringTypeURL = 15;
} // namespace

QString lastPathComponent(const QString &path)
{
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == QLatin1Char('/'))
        --end;
    const QString trimmed = path.left(end);
    return trimmed == QLatin1String("/") ? trimmed : trimmed.section(QLatin1Char('/'), -1);
}

bool isFrestlePath(const QString &path)
{
    return !path.isEmpty() && lastPathComponent(path).compare(kFrestleBundleName, Qt::CaseInsensitive) == 0;
}

QString autoLaunchEntryPath(const platform::PlistValue &entry)
{
    const auto record = entry.asDictionary();
    if (!record)
        return {};
    return stringByStandardizingPath(record->stringForKey(QStringLiteral("Path")).value_or(QString()));
}

QString toolbarEntryPath(const platform::PlistValue &entry)
{
    const auto record = entry.asDictionary();
    const auto fileData = record ? record->dictionaryForKey(QStringLiteral("file-data")) : nullptr;
    if (!fileData)
        return {};
    const platform::PlistRef type = fileData->value(QStringLiteral("_CFURLStringType"));
    const auto location = fileData->stringForKey(QStringLiteral("_CFURLString"));
    const std::optional<double> typeNumber = type ? type->asNumber() : std::nullopt;
    if (!typeNumber || !location || location->isEmpty())
        return {};
    QUrl url;
    if (qint64(*typeNumber) == kURLStringTypePath)
        url = QUrl::fromLocalFile(*location);
    else if (qint64(*typeNumber) == kURLStringTypeURL)
        url = QUrl(*location, QUrl::StrictMode);
    if (!url.isValid())
        return {};
    return stringByStandardizingPath(url.path(QUrl::FullyDecoded));
}

} // namespace manager
