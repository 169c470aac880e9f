#pragma once
// Comparing and summing file contents: data forks and resource forks
// (platform/files/Forks.h; a file without a resource fork has an empty one).

#include "platform/files/FSRef.h"

#include <QString>

#include <optional>

namespace TNUtils {

// Whether the two files' data forks (dataFork true) or resource forks are
// equal, byte for byte. A fork that cannot be opened (a missing file, a
// folder, one the user may not read) is equal to nothing.
bool tnIsFork(const FSRef *first, const FSRef *second, bool dataFork);

// Whether the data forks are equal and then the resource forks.
bool tnIsContentsOfFile(const FSRef *first, const FSRef *second);

// tnIsContentsOfFile of the two items (each itself: a final symbolic link
// is not followed); false when either is missing.
bool tnPathHasEqualContentsWithPath(const QString &path, const QString &otherPath);

// The checksum (TNCoreUtils::tnChecksum) of the file's data, read a block at
// a time; nullopt when it cannot be read.
std::optional<qint32> tnChecksumOfPath(const QString &path);

} // namespace TNUtils
