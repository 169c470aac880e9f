#pragma once
// The first build of the index: a parallel walk of the scope that watches
// each folder before reading it (or, on a marked file system, relies on the
// mark placed before the walk), so that a change made during the walk is
// reported afterwards.

#include "desktop/mdindex/FileSystemMarks.h"
#include "desktop/mdindex/FolderIndex.h"
#include "desktop/mdindex/FolderWatches.h"
#include "platform/metadata/SearchScope.h"

#include <optional>
#include <stop_token>

namespace mdindex {

// The index of every folder of the scope; nothing when stopped. marks may be
// null: every root then goes by watches.
std::optional<FolderIndex> buildIndex(const platform::SearchScope &scope, FolderWatches &watches,
                                      const FileSystemMarks *marks, std::stop_token stop);

} // namespace mdindex
