/*
 * Reads the user's stored login items and launches them one after another. loginItemPaths() turns
 * the stored list into paths, and openLoginItems() hands each to the launcher and collects those
 * that failed, so that one bad item does not keep the later ones from opening.
 */
#include "desktop/loginwindow/LoginItems.h"

#include "platform/foundation/SystemLog.h"
#include "platform/launch/ApplicationLaunch.h"
#include "platform/preferences/CFPreferences.h"
#include "platform/preferences/PreferenceEntries.h"

namespace loginwindow {

QStringList loginItemPaths()
{
    // Brings in what other processes have written to the domain before the value is copied.
    CFPreferencesSynchronize(platform::kLoginWindowDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    const platform::PlistRef value = CFPreferencesCopyValue(platform::kAutoLaunchedApplicationsKey,
                                                            platform::kLoginWindowDomain, kCFPreferencesCurrentUser,
                                                            kCFPreferencesAnyHost);
    const auto items = value ? value->asArray() : nullptr;
    QStringList paths;
    // No stored value ends here too, as an empty list and not as an error.
    if (!items)
        return paths;
    for (const platform::PlistRef &item : items->items()) {
        if (const QString path = platform::autoLaunchEntryPath(*item); !path.isEmpty())
            paths.append(path);
    }
    return paths;
}

QStringList openLoginItems()
{
    QStringList failed;
    for (const QString &path : loginItemPaths()) {
        const platform::LaunchOutcome launched = platform::launchApplication(path, platform::LaunchInstance::ReuseRunning);
        if (!launched.application) {
            NSLogLine(QStringLiteral("Could not open the login item ") + path + QStringLiteral(": ") + launched.error);
            failed.append(path);
        }
    }
    return failed;
}

} // namespace loginwindow
