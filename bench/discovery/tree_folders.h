#pragma once
// The folders of a benchmark tree, to pick where a change is made: the
// deepest one the service's watches miss, or the deepest they cover.

#include "service_proc.h"

#include <QString>

#include <optional>
#include <vector>

namespace bench {

struct TreeFolder {
    QString path;
    int depth = 0; // below the tree's root
    FileId id;
};

// Every folder of the tree on the tree's own file system, not following
// symbolic links, leaving out the planted bundles and what they hold (a
// change there would be a change of a planted copy).
std::vector<TreeFolder> treeFolders(const QString &tree);

enum class Coverage { Covered, NotCovered };

// The deepest folder whose coverage by the watches is the one asked for
// (first by path among equals), or none.
std::optional<TreeFolder> deepestFolder(const std::vector<TreeFolder> &folders, const WatchList &watches,
                                        Coverage coverage);

} // namespace bench
