/*
 * Walks the Process Manager's list and turns what it knows of each process into a JSON object. The
 * JSON command prints the array and Activity Monitor's table fills its rows from it, so a key
 * renamed here must change there too.
 */
#include "desktop/ProcessList.h"

#include "platform/processes/Processes.h"
#include "platform/processes/SerialNumbers.h"

#include <QJsonObject>

namespace desktop {

namespace {

QJsonArray serialNumberJson(const ProcessSerialNumber &psn)
{
    return {qint64(psn.highLongOfPSN), qint64(psn.lowLongOfPSN)};
}

QJsonValue stringOrNull(const QVariantMap &information, const QString &key)
{
    // A key the process lacks becomes JSON null, not an empty string, so a reader can tell the two
    // apart.
    return information.contains(key) ? QJsonValue(information.value(key).toString()) : QJsonValue();
}

} // namespace

QJsonArray processListJson()
{
    QJsonArray processes;
    ProcessSerialNumber psn;
    // The default-constructed serial number starts the walk, and each call moves it on until an
    // error ends the loop.
    while (GetNextProcess(&psn) == noErr) {
        const std::optional<QVariantMap> information =
            ProcessInformationCopyDictionary(&psn, kProcessDictionaryIncludeAllInformationMask);
        // A process may quit between the two calls; it is left out.
        if (!information)
            continue;
        const QVariant parent = information->value(kProcessParentPSNKey);
        processes.append(QJsonObject{
            {QStringLiteral("psn"), serialNumberJson(psn)},
            {QStringLiteral("pid"), information->value(kProcessPIDKey).toLongLong()},
            {QStringLiteral("bundleIdentifier"), stringOrNull(*information, kCFBundleIdentifierKey)},
            {QStringLiteral("bundlePath"), stringOrNull(*information, kProcessBundlePathKey)},
            {QStringLiteral("parentPSN"), parent.isValid()
                 ? QJsonValue(serialNumberJson(platform::serialNumberFromValue(parent.toULongLong())))
                 : QJsonValue()},
        });
    }
    return processes;
}

} // namespace desktop
