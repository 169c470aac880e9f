#include "desktop/loginwindow/LoginItems.h"

#include "platform/foundation/PathStandardization.h"
#include "platform/foundation/SystemLog.h"
#include "platform/preferences/CFPreferences.h"
#include "platform/processes/ApplicationLaunch.h"

namespace desktop {

QStringList loginItemPaths()
{
    const QString domain = QStringLiteral("loginwindow");
    CFPreferencesSynchronize(domain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    const platform::PlistRef value = CFPreferencesCopyValue(QStringLiteral("AutoLaunchedApplicationDictionary"), domain,
                                                            kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    const auto items = value ? value->asArray() : nullptr;
    QStringList paths;
    if (!items)
        return paths;
    for (const platform::PlistRef &item : items->items()) {
        const auto entry = item->asDictionary();
        const QString path = entry ? entry->stringForKey(QStringLiteral("Path")).value_or(QString()) : QString();
        if (!path.isEmpty())
            paths.append(stringByStandardizingPath(path));
    }
    return paths;
}

bool startLoginWindow()
{
    return platform::launchApplication(kLoginWindowBundleIdentifier, platform::LaunchInstance::ReuseRunning).has_value();
}

QStringList openLoginItems()
{
    QStringList failed;
    for (const QString &path : loginItemPaths()) {
        if (!platform::launchApplication(path, platform::LaunchInstance::ReuseRunning)) {
            NSLog("Could not open the login item %s", qUtf8Printable(path));
            failed.append(path);
        }
    }
    return failed;
}

} // namespace desktop
