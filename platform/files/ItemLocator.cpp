/*
 * Looks for a file system object by identity, first at its recorded path and then in the folders
 * around it. locateItem climbs from the old parent upwards and runs one TreeSearch over each
 * ancestor, passing the subtree just finished so that it is not walked twice. The entry budget
 * lives in the TreeSearch and is shared by all levels, so a large lower folder leaves less for
 * those above.
 */
#include "platform/files/ItemLocator.h"

#include "platform/files/CanonicalPath.h"

#include <QByteArrayView>

#include <deque>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {
struct CloseDirectory {
    void operator()(DIR *directory) const { ::closedir(directory); }
};
using DirectoryStream = std::unique_ptr<DIR, CloseDirectory>;

// Opens a folder for reading only when it is a real folder (not a link) on
// the searched device.
DirectoryStream openFolder(const QByteArray &path, quint64 device)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // Checked on the open descriptor, so a mount point met on the way is turned back here and the
    // walk stays on one volume.
    if (deviceOfDescriptor(fd) != device) {
        ::close(fd);
        return nullptr;
    }
    // On success the stream closes the descriptor; on failure it is still ours to close.
    DirectoryStream stream(::fdopendir(fd));
    if (!stream)
        ::close(fd);
    return stream;
}

class TreeSearch {
public:
    TreeSearch(const FileIdentity &identity, qsizetype budget)
        : m_identity(identity)
        , m_budget(budget)
    {
    }

    bool exhausted() const { return m_budget <= 0; }

    // Breadth-first through root's subtree, leaving out the subtree at
    // excluded (already searched from a lower level).
    std::optional<LocatedItem> search(const QByteArray &root, const QByteArray &excluded)
    {
        // Taken from the front and added at the back, so nearer folders are read before deeper
        // ones.
        std::deque<QByteArray> folders {root};
        while (!folders.empty() && !exhausted()) {
            const QByteArray folder = std::move(folders.front());
            folders.pop_front();
            const DirectoryStream stream = openFolder(folder, m_identity.device);
            if (!stream)
                continue;
            while (!exhausted()) {
                const dirent *entry = ::readdir(stream.get());
                if (!entry)
                    break;
                const QByteArrayView name(entry->d_name);
                if (name == "." || name == "..")
                    continue;
                // Charged before the name is checked, so entries that are skipped also count
                // towards the limit.
                --m_budget;
                if (!name.isValidUtf8())
                    continue;
                std::optional<ItemStatus> status;
                // The entry's inode number sorts out all but the candidate
                // without a call per entry.
                if (entry->d_ino == m_identity.inode) {
                    // A matching inode number only makes a candidate; the full identity decides.
                    status = statusOfItem(::dirfd(stream.get()), entry->d_name, FinalLink::DoNotFollow);
                    if (status && status->identity == m_identity)
                        return LocatedItem {childOfPath(folder, name.toByteArray()), *status};
                }
                bool isFolder = entry->d_type == DT_DIR;
                // Some file systems give no entry type, and then the status must be read, unless
                // the inode check already did.
                if (entry->d_type == DT_UNKNOWN) {
                    if (!status)
                        status = statusOfItem(::dirfd(stream.get()), entry->d_name, FinalLink::DoNotFollow);
                    isFolder = status && status->type == NSFileType::Directory;
                }
                if (isFolder) {
                    QByteArray child = childOfPath(folder, name.toByteArray());
                    if (child != excluded)
                        folders.push_back(std::move(child));
                }
            }
        }
        return std::nullopt;
    }

private:
    const FileIdentity m_identity;
    qsizetype m_budget;
};
} // namespace

std::optional<LocatedItem> locateItem(const QByteArray &recordedPath, const FileIdentity &identity,
    const SearchBounds &bounds)
{
    // An object still in place costs one status call and no search.
    if (const auto status = statusOfItem(AT_FDCWD, recordedPath.constData(), FinalLink::DoNotFollow);
        status && status->identity == identity)
        return LocatedItem {recordedPath, *status};

    TreeSearch search(identity, bounds.maxEntries);
    QByteArray searched;
    QByteArray ancestor = recordedPath;
    // For "/a/b/c/f" and three levels this searches "/a/b/c", then "/a/b" without "c", then "/a"
    // without "b". The root is searched at most once, as reaching it ends the loop.
    for (int level = 0; level < bounds.ancestorLevels && ancestor != "/" && !search.exhausted(); ++level) {
        ancestor = parentOfPath(ancestor);
        if (auto found = search.search(ancestor, searched))
            return found;
        searched = ancestor;
    }
    return std::nullopt;
}

} // namespace platform
