#pragma once
// The first build of the index: a parallel walk of the scope that only
// reads. On a marked file system the mark, placed before the walk, reports
// whatever changes after a folder's read; elsewhere the folders get their
// watches after the build (IndexUpdater::watchUnwatched), each with a look at
// its modification time that tells what changed since its read, and
// searches look at the folders without one meanwhile.

#include "desktop/mdindex/FileSystemMarks.h"
#include "desktop/mdindex/FolderIndex.h"
#include "platform/metadata/SearchScope.h"

#include <optional>
#include <stop_token>

namespace mdindex {

// The index of every folder of the scope; nothing when stopped. marks may be
// null: every root then goes by watches.
std::optional<FolderIndex> buildIndex(const platform::SearchScope &scope, const FileSystemMarks *marks,
                                      std::stop_token stop);

} // namespace mdindex
