#pragma once
// Per-user preference domains, as the Mac's CFPreferences keeps them: one
// binary property list per domain at ~/Library/Preferences/<domain>.plist,
// so that a desktop with a home folder of its own keeps its own preferences.
//
// A process holds each domain's dictionary as it last read or wrote it, plus
// the changes it set since. CFPreferencesCopyValue never goes back to the
// file after the first look: what it returns stays the same until this
// process synchronises. CFPreferencesSynchronize re-reads the file, merges
// the pending changes into it under a lock and replaces it atomically, so a
// change to one key never drops or reorders what other processes wrote.
//
// Values are shared, immutable property-list objects: CopyValue returns the
// very object the domain holds (unchanged objects stay the same across a
// synchronise that found the file as it was), and SetValue keeps an
// immutable copy of what it is given, so a caller's later changes to its own
// containers never reach the store.
//
// A domain file that does not parse (or whose root is no dictionary) is
// never overwritten: synchronising fails and the file stays for the user to
// mend; changes set meanwhile stay pending and are written by the first
// synchronise after the file is mended or removed.

#include "platform/foundation/PropertyListValue.h"

#include <QString>

namespace platform {

// Only the current user's preferences on any host are kept; the types make
// other combinations impossible to ask for.
enum class PreferencesUser { Current };
enum class PreferencesHost { Any };

// $HOME/Library/Preferences.
QString preferencesFolderPath();

// Why the domain's last operation failed (a domain name that cannot be a
// file name, a file that does not parse, an I/O error, a value that cannot
// be written), until a synchronise succeeds; empty when all is well.
QString preferencesError(const QString &applicationID);

} // namespace platform

inline constexpr platform::PreferencesUser kCFPreferencesCurrentUser = platform::PreferencesUser::Current;
inline constexpr platform::PreferencesHost kCFPreferencesAnyHost = platform::PreferencesHost::Any;

// Writes this process's pending changes of the domain and reloads what
// other processes wrote. False on a failure (see preferencesError).
bool CFPreferencesSynchronize(const QString &applicationID, platform::PreferencesUser userName,
                              platform::PreferencesHost hostName);

// The key's value, or nullptr when it has none (or the domain cannot be read).
platform::PlistRef CFPreferencesCopyValue(const QString &key, const QString &applicationID,
                                          platform::PreferencesUser userName, platform::PreferencesHost hostName);

// Sets the key for the next synchronise; a null value removes the key. A
// value that cannot be written as a property list (a cycle, too deep) is
// refused and leaves the key as it was.
void CFPreferencesSetValue(const QString &key, const platform::PlistRef &value, const QString &applicationID,
                           platform::PreferencesUser userName, platform::PreferencesHost hostName);
