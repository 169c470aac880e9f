#include "platform/processes/Bundles.h"

#include "platform/foundation/Bundle.h"

#include <QFileInfo>

namespace platform {

std::optional<QString> bundleIdentifier(const QString &bundlePath)
{
    const std::shared_ptr<NSBundle> bundle = NSBundle::bundleWithPath(bundlePath);
    if (!bundle || bundle->bundleIdentifier().isNull())
        return std::nullopt;
    return bundle->bundleIdentifier();
}

std::optional<QString> bundleExecutable(const QString &bundlePath)
{
    const std::shared_ptr<NSBundle> bundle = NSBundle::bundleWithPath(bundlePath);
    if (!bundle)
        return std::nullopt;
    const QString executable = bundle->executableName().isNull()
        ? bundle->contentsPath() + QStringLiteral("/MacOS/") + QFileInfo(bundlePath).completeBaseName()
        : bundle->executablePath();
    if (executable.isEmpty() || !QFileInfo(executable).isExecutable())
        return std::nullopt;
    return executable;
}

} // namespace platform
