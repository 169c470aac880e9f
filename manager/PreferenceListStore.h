#pragma once
// The two lists of the desktop's preferences that Frestle Manager reads and
// rewrites: the login window's login items and the Finder's toolbar items,
// each one array under one key of one domain (current user, any host).
// Entries are never changed here: a read gives the stored value as it is, a
// write replaces the whole list. What an entry points to is read by the one
// codec of platform/preferences/PreferenceEntries.h.

#include "manager/FailureReport.h"
#include "platform/foundation/PropertyListValue.h"

#include <QString>

#include <vector>

namespace manager {

class PreferenceListStore
{
public:
    // A failed read is told through failures, which must outlive the store.
    PreferenceListStore(QString domain, QString key, FailureReport &failures);

    // "loginwindow" / "AutoLaunchedApplicationDictionary".
    static PreferenceListStore loginItems(FailureReport &failures);
    // "com.apple.finder" / "FXToolbarItems".
    static PreferenceListStore toolbarItems(FailureReport &failures);

    // Synchronises first, so that what other processes wrote is seen; a
    // failure there is a beep and "Error: CFPreferencesSynchronize", and the
    // read goes on with what the domain holds. The stored value as it is
    // (no test of its type), or an empty array when there is none.
    platform::PlistRef read() const;

    // Stores the whole list and writes it out; true when that succeeded.
    // Nothing is logged: callers report a failure in their own words.
    bool write(const platform::PlistRef &items) const;

private:
    QString m_domain;
    QString m_key;
    FailureReport *m_failures;
};

// The first login item whose stored "Path" (not standardised) names
// Frestle.app, or null.
platform::PlistRef autoLaunchedApplicationsAnyFrestleEntry(const platform::PlistRef &items);

// The entries of a list as read; a stored value that is not an array has none.
std::vector<platform::PlistRef> entriesOf(const platform::PlistRef &list);

} // namespace manager
