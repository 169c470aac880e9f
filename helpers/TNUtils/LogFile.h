#pragma once
// An application's log file in the user's Logs folder, named after the
// application: "<CFBundleName><suffix>.log". Messages are then written to
// it by path (helpers/TNCoreUtils/LogFile.h).

#include "platform/foundation/Bundle.h"

#include <QString>

#include <optional>

namespace TNUtils {

// The user's Logs folder ($HOME/Library/Logs, beside the preferences in
// $HOME/Library/Preferences), created (private to the user) when it is
// missing; nullopt when it cannot be.
std::optional<QString> userLogsFolder();

// The log file's path for the bundle: its CFBundleName, the suffix right
// after it, and ".log". A "/" in the name or the suffix becomes ":", as the
// Finder shows it, so the file is always right in the Logs folder. nullopt
// when the Logs folder cannot be made, when the bundle has no name, or when
// the name cannot be a file name (a NUL, more than 255 bytes).
std::optional<QString> tnLogFilePathWithAppendingToName(const NSBundle &bundle, const std::optional<QString> &suffix);

// Makes the log file: empties it, or with appending keeps what it holds;
// with auxiliary information then writes the header line (the time stamp,
// the bundle's name and "<short version> (<version>)", a missing one as
// "(null)"). The file's path, or nullopt when it could not be made.
std::optional<QString> tnCreateLogFileWithAppendingToName(const NSBundle &bundle, const std::optional<QString> &suffix,
                                                          bool appendingToFile, bool includeAuxiliaryInformation);

} // namespace TNUtils
