/*
 * Turns the list of running applications into JSON, one object each in the list's order. Values
 * come from each application's information map, and a missing identifier, path or parent becomes
 * null, so every object has the same five keys.
 */
#include "desktop/session/ProcessList.h"

#include "platform/bus/SerialNumbers.h"
#include "platform/processes/ProcessLookup.h"
#include "platform/processes/Processes.h"

#include <QJsonObject>

namespace desktop {

namespace {

QJsonArray serialNumberJson(const ProcessSerialNumber &psn)
{
    // The halves go in as qint64, which holds any unsigned 32-bit value without turning negative.
    return {qint64(psn.highLongOfPSN), qint64(psn.lowLongOfPSN)};
}

QJsonValue stringOrNull(const QVariantMap &information, const QString &key)
{
    // Asks for the key, not the text: a key present with an empty string stays an empty string,
    // and only an absent one gives null.
    return information.contains(key) ? QJsonValue(information.value(key).toString()) : QJsonValue();
}

} // namespace

QJsonArray processListJson()
{
    QJsonArray processes;
    for (const platform::RunningApplication &application : platform::runningApplicationList()) {
        const QVariantMap &information = application.information;
        const QVariant parent = information.value(kProcessParentPSNKey);
        processes.append(QJsonObject{
            {QStringLiteral("psn"), serialNumberJson(application.psn)},
            {QStringLiteral("pid"), information.value(kProcessPIDKey).toLongLong()},
            {QStringLiteral("bundleIdentifier"), stringOrNull(information, kCFBundleIdentifierKey)},
            {QStringLiteral("bundlePath"), stringOrNull(information, kProcessBundlePathKey)},
            {QStringLiteral("parentPSN"), parent.isValid()
                 ? QJsonValue(serialNumberJson(platform::serialNumberFromValue(parent.toULongLong())))
                 : QJsonValue()},
        });
    }
    return processes;
}

} // namespace desktop
