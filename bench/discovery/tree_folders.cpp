/*
 * Lists a tree's folders level by level, then picks one by whether a WatchList covers it.
 * treeFolders stores each folder's FileId as it goes, so deepestFolder needs no file access. When
 * lstat fails on the root the list is empty, and deepestFolder finds none.
 */
#include "tree_folders.h"

#include <QFile>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace bench {

std::vector<TreeFolder> treeFolders(const QString &tree)
{
    std::vector<TreeFolder> folders;
    const std::optional<FileId> root = fileId(tree);
    if (!root)
        return folders;
    folders.push_back({tree, 0, *root});
    // Breadth first; readdir's inode numbers and types spare a stat per entry.
    for (size_t next = 0; next < folders.size(); ++next) {
        // A copy, since push_back below may move the vector's storage and leave a reference
        // dangling.
        const TreeFolder folder = folders[next];
        DIR *stream = ::opendir(QFile::encodeName(folder.path).constData());
        if (!stream)
            continue;
        while (const dirent *entry = ::readdir(stream)) {
            if (entry->d_type != DT_DIR || std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0
                || std::strcmp(entry->d_name, "Frestle.app") == 0)
                continue;
            const QString path = folder.path + QLatin1Char('/') + QFile::decodeName(entry->d_name);
            struct stat status;
            // A folder with another file system mounted on it reports that one's device, and is
            // left out with all below it.
            if (::fstatat(dirfd(stream), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0
                || quint64(status.st_dev) != root->device)
                continue;
            folders.push_back({path, folder.depth + 1, FileId{quint64(status.st_dev), quint64(status.st_ino)}});
        }
        ::closedir(stream);
    }
    return folders;
}

std::optional<TreeFolder> deepestFolder(const std::vector<TreeFolder> &folders, const WatchList &watches,
                                        Coverage coverage)
{
    const TreeFolder *best = nullptr;
    for (const TreeFolder &folder : folders) {
        if (watches.covers(folder.id) != (coverage == Coverage::Covered))
            continue;
        // Of /t/b/c and /t/a/d, both at depth 2, /t/a/d wins whatever order readdir gave.
        if (!best || folder.depth > best->depth || (folder.depth == best->depth && folder.path < best->path))
            best = &folder;
    }
    return best ? std::optional<TreeFolder>(*best) : std::nullopt;
}

} // namespace bench
