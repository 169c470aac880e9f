#include "platform/processes/Bundles.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

namespace {

// A string entry of the top-level dictionary of an XML Info.plist.
std::optional<QString> infoString(const QString &bundlePath, QStringView key)
{
    QFile file(bundlePath + QStringLiteral("/Contents/Info.plist"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QXmlStreamReader xml(&file);
    int depth = 0;
    bool keyMatched = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        if (depth != 3) // plist > dict > entries
            continue;
        if (xml.name() == QLatin1String("key")) {
            keyMatched = xml.readElementText() == key;
            --depth;
        } else if (keyMatched) {
            if (xml.name() != QLatin1String("string"))
                return std::nullopt;
            return xml.readElementText();
        }
    }
    return std::nullopt;
}

} // namespace

namespace platform {

std::optional<QString> bundleIdentifier(const QString &bundlePath)
{
    return infoString(bundlePath, u"CFBundleIdentifier");
}

std::optional<QString> bundleExecutable(const QString &bundlePath)
{
    const QString name = infoString(bundlePath, u"CFBundleExecutable")
                             .value_or(QFileInfo(bundlePath).completeBaseName());
    const QString executable = bundlePath + QStringLiteral("/Contents/MacOS/") + name;
    if (!QFileInfo(executable).isExecutable())
        return std::nullopt;
    return executable;
}

} // namespace platform
