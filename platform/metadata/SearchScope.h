#pragma once
// The folders that the local-computer scope covers: the local file systems
// mounted now (from /proc/self/mountinfo), or, when PLATFORM_METADATA_SCOPE
// lists folders ("/dir1:/dir2"), those folders only, so that tests and demos
// stay fast and private. Paths are bytes, as the kernel has them.

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace platform {

struct MountEntry {
    std::string mountPoint;
    std::string type; // "ext4", "tmpfs", "fuse.sshfs", ...

    friend bool operator==(const MountEntry &, const MountEntry &) = default;
};

// Lines that do not parse are left out.
std::vector<MountEntry> parseMountInfo(std::string_view text);

// Local file systems that can hold the user's files are searched; kernel and
// device views, automounters, network and FUSE file systems (which may be
// remote and slow) are not, nor memory file systems in /dev, /run, /sys and /proc.
bool isSearchedFileSystem(const MountEntry &mount);

struct SearchScope {
    std::vector<std::string> roots; // walked each on its own, none inside another
    std::unordered_set<std::string> mountPoints; // never entered from a parent folder
};

// folders empty: every searched mount. Otherwise the folders, with any
// searched mount below one of them; folders inside another are dropped.
SearchScope makeSearchScope(const std::vector<MountEntry> &mounts,
                            const std::vector<std::string> &folders);

// The absolute folders of PLATFORM_METADATA_SCOPE, cleaned; empty when unset.
std::vector<std::string> scopeFoldersFromEnvironment();

// makeSearchScope over the current mount table.
SearchScope localComputerScope(const std::vector<std::string> &folders);

} // namespace platform
