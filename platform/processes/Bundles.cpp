/*
 * Reads an application bundle's identifier and locates its program, both through NSBundle.
 * bundleExecutable tests the program's path step by step and returns either the path or the reason
 * none can be started, so a caller looks at path first.
 */
#include "platform/processes/Bundles.h"

#include "platform/foundation/Bundle.h"

#include <QFileInfo>

namespace platform {

std::optional<QString> bundleIdentifier(const QString &bundlePath)
{
    const std::shared_ptr<NSBundle> bundle = NSBundle::bundleWithPath(bundlePath);
    // Only a null identifier counts as absent; an empty one that is not null would be returned.
    if (!bundle || bundle->bundleIdentifier().isNull())
        return std::nullopt;
    return bundle->bundleIdentifier();
}

BundleExecutable bundleExecutable(const QString &bundlePath)
{
    const std::shared_ptr<NSBundle> bundle = NSBundle::bundleWithPath(bundlePath);
    if (!bundle)
        return {{}, NSBundle::whyNoBundleAtPath(bundlePath)};
    const bool named = !bundle->executableName().isNull();
    // Without CFBundleExecutable the bundle's own name serves. completeBaseName drops just the
    // last suffix, so My.Tool.app gives Contents/MacOS/My.Tool.
    const QString executable = named
        ? bundle->executablePath()
        : bundle->contentsPath() + QStringLiteral("/MacOS/") + QFileInfo(bundlePath).completeBaseName();
    if (executable.isEmpty())
        return {{}, QStringLiteral("its Info.plist names no executable: CFBundleExecutable \"%1\" is not a file name")
                        .arg(bundle->executableName())};
    const QString shown = QStringLiteral("Contents/MacOS/") + QFileInfo(executable).fileName();
    const QFileInfo file(executable);
    if (!file.exists()) {
        if (!named)
            return {{}, QStringLiteral("its Info.plist names no executable (CFBundleExecutable), and there is no %1")
                            .arg(shown)};
        return {{}, QStringLiteral("its executable %1 is missing").arg(shown)};
    }
    // Tested before isExecutable, because folders usually carry the execute permission too and
    // would pass that test.
    if (file.isDir())
        return {{}, QStringLiteral("its executable %1 is a folder, not a program").arg(shown)};
    if (!file.isExecutable())
        return {{}, QStringLiteral("its executable %1 cannot run: it is not marked executable").arg(shown)};
    return {executable, {}};
}

} // namespace platform
