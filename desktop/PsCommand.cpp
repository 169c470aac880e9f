/*
 * Prints the process list as indented JSON on standard output; arguments other than exactly --json
 * give no status and print nothing.
 */
#include "desktop/Commands.h"

#include "desktop/ProcessList.h"

#include <QJsonDocument>

#include <cstdio>

namespace desktop {

std::optional<int> psCommand(QStringList arguments)
{
    if (arguments != QStringList{QStringLiteral("--json")})
        return std::nullopt;
    const QByteArray json = QJsonDocument(processListJson()).toJson(QJsonDocument::Indented);
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    return 0;
}

} // namespace desktop
