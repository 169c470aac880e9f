#include "desktop/mdindex/FolderLooks.h"

#include "desktop/mdindex/FolderReading.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mdindex {

namespace {

// Below this many folders a second thread costs more than it saves.
constexpr size_t kFoldersPerThread = 4096;

// The folders to look at, by parent: each parent is opened once, by its
// path, and its children are looked at by name from it, one step each
// instead of a whole path's.
struct Family {
    EntryId parent; // 0: roots, looked at by their paths
    size_t first;   // into the sorted looks
    size_t end;
};

} // namespace

std::vector<FolderLook> lookAtFolders(const FolderIndex &index, const std::vector<EntryId> &ids,
                                      const std::function<qint32(EntryId, const char *path)> &watchFor,
                                      std::stop_token stop)
{
    std::vector<FolderLook> looks(ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
        looks[i].id = ids[i];
    std::stable_sort(looks.begin(), looks.end(), [&](const FolderLook &a, const FolderLook &b) {
        return index.entry(a.id).parent < index.entry(b.id).parent;
    });
    std::vector<Family> families;
    for (size_t i = 0; i < looks.size();) {
        const EntryId parent = index.entry(looks[i].id).parent;
        size_t end = i + 1;
        while (end < looks.size() && index.entry(looks[end].id).parent == parent)
            ++end;
        families.push_back({parent, i, end});
        i = end;
    }

    std::atomic<size_t> next = 0;
    const auto lookAtFamily = [&](const Family &family, bool ownFolder) {
        int parent = AT_FDCWD;
        if (family.parent && ownFolder) {
            parent = ::open(index.path(family.parent).c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // Gone, or not a folder now: so are its children (each stays
            // "no folder"), and its own look removes it.
            if (parent < 0 || ::fchdir(parent) != 0) {
                if (parent >= 0)
                    ::close(parent);
                return;
            }
        }
        for (size_t i = family.first; i < family.end; ++i) {
            FolderLook &look = looks[i];
            // Roots by their whole paths; the others by name, from the
            // parent, which is also this thread's working folder, so that a
            // watch names its folder in one step too.
            const std::string name =
                family.parent && ownFolder ? std::string(index.name(look.id)) : index.path(look.id);
            look.watch = watchFor(look.id, name.c_str());
            struct stat status;
            if (::fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode)) {
                look.isFolder = true;
                look.modified = status.st_mtim;
            }
        }
        if (parent >= 0)
            ::close(parent);
    };
    const auto look = [&](bool ownThread) {
        // A working folder of this thread's own; else whole paths.
        const bool ownFolder = ownThread && ::unshare(CLONE_FS) == 0;
        for (;;) {
            if (stop.stop_requested())
                return;
            const size_t first = next.fetch_add(1);
            if (first >= families.size())
                return;
            lookAtFamily(families[first], ownFolder);
        }
    };
    const size_t threads = std::clamp<size_t>(ids.size() / kFoldersPerThread, 1,
                                              std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    {
        // Every look runs on a thread of its own making, whose working
        // folder it may change.
        std::vector<std::jthread> lookers;
        for (size_t i = 0; i < threads; ++i) {
            try {
                lookers.emplace_back(look, true);
            } catch (const std::system_error &) {
                break;
            }
        }
        if (lookers.empty())
            look(false); // no thread to be had: this one, by whole paths
    }
    if (stop.stop_requested())
        return {};
    std::sort(looks.begin(), looks.end(), [](const FolderLook &a, const FolderLook &b) { return a.id < b.id; });
    return looks;
}

} // namespace mdindex
