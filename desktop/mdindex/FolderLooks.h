#pragma once
// Looking at many folders of the index on the disk at once, from a few
// threads: whether each is still a folder, its modification time, and the
// watch it gets before the look, so that a change after the look is
// reported. A restart looks at every folder; a search at the folders it
// covers that no watch does. The index is only read meanwhile.

#include "desktop/mdindex/FolderIndex.h"

#include <functional>
#include <stop_token>
#include <vector>

#include <time.h>

namespace mdindex {

struct FolderLook {
    EntryId id = 0;
    bool isFolder = false;
    struct timespec modified {};
    qint32 watch = kNoWatch;
};

// watchFor(id, path) gives the folder its watch before it is looked at; it is
// called from several threads at once. In the order of ids; nothing when stopped.
std::vector<FolderLook> lookAtFolders(const FolderIndex &index, const std::vector<EntryId> &ids,
                                      const std::function<qint32(EntryId, const char *path)> &watchFor,
                                      std::stop_token stop);

} // namespace mdindex
