/*
 * Ties the application's own domain to the CFPreferences calls and writes changes out by itself. A
 * change goes into the store at once, where objectForKey sees it, and a zero timer then
 * synchronises the domain from the event loop.
 */
#include "platform/preferences/UserDefaults.h"

#include "platform/foundation/Bundle.h"
#include "platform/preferences/CFPreferences.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

namespace platform {

QString applicationPreferencesDomain()
{
    if (const auto bundle = NSBundle::mainBundle(); bundle && !bundle->bundleIdentifier().isEmpty())
        return bundle->bundleIdentifier();
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).fileName();
}

} // namespace platform

NSUserDefaults &NSUserDefaults::standardUserDefaults()
{
    // The domain name is worked out at the first call and kept until the process ends.
    static NSUserDefaults defaults(platform::applicationPreferencesDomain());
    return defaults;
}

platform::PlistRef NSUserDefaults::objectForKey(const QString &defaultName) const
{
    return CFPreferencesCopyValue(defaultName, m_domain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
}

void NSUserDefaults::setObject(const platform::PlistRef &value, const QString &forKey)
{
    CFPreferencesSetValue(forKey, value, m_domain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    synchronizeLater();
}

void NSUserDefaults::removeObjectForKey(const QString &defaultName)
{
    setObject(nullptr, defaultName);
}

bool NSUserDefaults::synchronize()
{
    return CFPreferencesSynchronize(m_domain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
}

void NSUserDefaults::synchronizeLater()
{
    // Without an event loop the caller synchronises itself. Changes made in
    // one turn of the loop are written together.
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || m_synchronizeScheduled)
        return;
    // Further changes before the timer fires find the flag set and start no second timer.
    m_synchronizeScheduled = true;
    QTimer::singleShot(0, application, [this] {
        // Cleared first, so that a change made from here on schedules a write of its own. The
        // result is not looked at: after a failure the changes stay pending and preferencesError
        // has the reason.
        m_synchronizeScheduled = false;
        synchronize();
    });
}
