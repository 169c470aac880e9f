#include "desktop/mdindex/FolderLooks.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include <sys/stat.h>

namespace mdindex {

namespace {

// Below this many folders a thread of its own costs more than it saves.
constexpr size_t kFoldersPerThread = 4096;
constexpr size_t kFoldersPerTake = 512;

} // namespace

std::vector<FolderLook> lookAtFolders(const FolderIndex &index, const std::vector<EntryId> &ids,
                                      const std::function<qint32(EntryId, const char *path)> &watchFor,
                                      std::stop_token stop)
{
    std::vector<FolderLook> looks(ids.size());
    std::atomic<size_t> next = 0;
    const auto look = [&] {
        for (;;) {
            if (stop.stop_requested())
                return;
            const size_t first = next.fetch_add(kFoldersPerTake);
            if (first >= ids.size())
                return;
            for (size_t i = first; i < std::min(ids.size(), first + kFoldersPerTake); ++i) {
                FolderLook &found = looks[i];
                found.id = ids[i];
                const std::string path = index.path(ids[i]);
                found.watch = watchFor(ids[i], path.c_str());
                struct stat status;
                if (::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
                    found.isFolder = true;
                    found.modified = status.st_mtim;
                }
            }
        }
    };
    const size_t threads = std::clamp<size_t>(ids.size() / kFoldersPerThread, 1,
                                              std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    {
        std::vector<std::jthread> helpers;
        for (size_t i = 1; i < threads; ++i) {
            try {
                helpers.emplace_back(look);
            } catch (const std::system_error &) {
                break;
            }
        }
        look();
    }
    if (stop.stop_requested())
        return {};
    return looks;
}

} // namespace mdindex
