/*
 * Prints the desktop's applications as a table for people or, with --json, as JSON for programs.
 * Both forms come from the one array that processListJson returns, and the table picks its columns
 * by key, so a key renamed there must be renamed in printTable too.
 */
#include "desktop/command/Commands.h"

#include "desktop/command/CommandLine.h"
#include "desktop/session/ProcessList.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace desktop {

namespace {

// Joins the two halves of a serial number with a dot, so [0,5] becomes 0.5. A value that is not an
// array, such as a missing parent, gives a dash.
QString serialNumberText(const QJsonValue &psn)
{
    return psn.isArray() ? QStringLiteral("%1.%2").arg(psn[0].toInteger()).arg(psn[1].toInteger()) : QStringLiteral("-");
}

void printTable(const QJsonArray &processes)
{
    std::printf("%-10s %-8s %-10s %-32s %s\n", "PSN", "PID", "PARENT", "BUNDLE IDENTIFIER", "BUNDLE");
    for (const QJsonValue &process : processes) {
        // The widths pad but do not cut: a longer identifier pushes the path to the right and
        // stays whole. Missing texts show as a dash, so no column is left blank.
        std::printf("%-10s %-8lld %-10s %-32s %s\n", qUtf8Printable(serialNumberText(process[QStringLiteral("psn")])),
                    process[QStringLiteral("pid")].toInteger(),
                    qUtf8Printable(serialNumberText(process[QStringLiteral("parentPSN")])),
                    qUtf8Printable(process[QStringLiteral("bundleIdentifier")].toString(QStringLiteral("-"))),
                    qUtf8Printable(process[QStringLiteral("bundlePath")].toString(QStringLiteral("-"))));
    }
}

} // namespace

int psCommand(const QStringList &arguments)
{
    CommandLine command(QStringLiteral("ps"), QStringLiteral("[--json]"),
                        QStringLiteral("Lists the desktop's applications as the Process Manager walks them."));
    command.addOption({QStringLiteral("json"),
                                QStringLiteral("Print JSON: psn, pid, bundleIdentifier, bundlePath, parentPSN.")});
    if (const std::optional<int> status = command.parse(arguments, 0, 0))
        return *status;
    if (!insideDesktop(command))
        return kFailed;
    const QJsonArray processes = processListJson();
    if (!command.parser().isSet(QStringLiteral("json"))) {
        printTable(processes);
        return kSucceeded;
    }
    const QByteArray json = QJsonDocument(processes).toJson(QJsonDocument::Indented);
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    return kSucceeded;
}

} // namespace desktop
