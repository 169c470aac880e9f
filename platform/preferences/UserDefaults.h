#pragma once
// The Mac's NSUserDefaults for the application's own preference domain, on
// the same store as CFPreferences (CFPreferences.h).
//
// A change is written out on the event loop's next turn when the process
// has one, as the Mac writes defaults by itself; synchronize() writes now
// and reloads what other processes wrote.

#include "platform/foundation/PropertyListValue.h"

#include <QString>

#include <utility>

class NSUserDefaults {
public:
    // The defaults of the application's domain (platform::applicationPreferencesDomain).
    static NSUserDefaults &standardUserDefaults();

    // A shared immutable value, or nullptr when the key has none.
    platform::PlistRef objectForKey(const QString &defaultName) const;
    // A null value removes the key.
    void setObject(const platform::PlistRef &value, const QString &forKey);
    void removeObjectForKey(const QString &defaultName);
    // False on a failure; platform::preferencesError names the cause.
    bool synchronize();

    NSUserDefaults(const NSUserDefaults &) = delete;
    NSUserDefaults &operator=(const NSUserDefaults &) = delete;

private:
    explicit NSUserDefaults(QString domain) : m_domain(std::move(domain)) {}
    void synchronizeLater();

    QString m_domain;
    bool m_synchronizeScheduled = false;
};

namespace platform {

// The running program's bundle identifier, or the executable's file name
// when it is in no bundle (or its bundle has no identifier).
QString applicationPreferencesDomain();

} // namespace platform
