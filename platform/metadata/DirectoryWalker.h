#pragma once
// The metadata query's gathering: a parallel walk of folders on Linux. A few
// workers share the folders through work-stealing queues; each folder is
// opened relative to its parent's descriptor and read with getdents64 into a
// large buffer; entry types come from d_type, names are compared as bytes and
// a path string is made per folder and per result only. A stat is made only
// where the file system leaves the type unknown, or where only folders can
// match and the link count tells that a folder has no subfolders, so it need
// not be opened. Symbolic links are never followed and other mounts are never
// entered, so the walk cannot loop.

#include "platform/metadata/EntryMatcher.h"
#include "platform/metadata/SearchScope.h"

#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

namespace platform {

// The path of the entry of that name in the folder at an absolute path (the
// root "/" included), as walks make them.
std::string childPath(std::string_view folder, std::string_view name);

// Called on the walking threads, concurrently, with the absolute path of each
// matching entry.
using WalkSink = std::function<void(std::string &&path, ItemKind kind)>;

// Walks the scope's roots until done or until a stop is requested, which each
// worker notices before its next folder. Folders that cannot be opened or read
// are passed over. Returns once every worker has finished, with the number of
// folders passed over because this user may not read them (what they hold
// is missing from the results).
size_t walkDirectories(const SearchScope &scope, const EntryMatcher &matcher, std::stop_token stop,
                       const WalkSink &sink);

// For tests: called on the walking thread with each folder's path before it is
// read, so that a test can hold the walk at a chosen folder (waiting on the
// walk's stop token, so that a stop still ends the walk). Install it only
// while no walk runs; an empty function removes it.
using GatheringObserver = std::function<void(std::string_view folder, std::stop_token stop)>;
void setGatheringObserver(GatheringObserver observer);

} // namespace platform
