#include "manager/ItemRemoval.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace manager {

namespace {

// Each level of folders holds one open descriptor; a copy of Frestle is a
// few levels deep, and the bound keeps a hostile tree from using them all.
constexpr std::size_t kMaxDepth = 256;

QString failure(const QString &path, int error)
{
    return QStringLiteral("Could not remove \"%1\": %2").arg(path, qt_error_string(error));
}

// An open folder being emptied: its entries are read through the stream,
// and once it is empty it is removed from its parent by name.
struct Level {
    DIR *stream = nullptr;
    int parent = -1; // borrowed from the level above (or the start folder)
    QByteArray name;
    QString path; // for the reason text
};

// Opens a folder without following a link in its place.
int openFolder(int parent, const QByteArray &name)
{
    return openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

std::optional<QString> removeTree(int startParent, const QByteArray &startName, const QString &startPath)
{
    std::vector<Level> levels;
    const auto closeAll = [&levels] {
        for (Level &level : levels)
            closedir(level.stream);
        levels.clear();
    };
    const auto enter = [&](int parent, const QByteArray &name, const QString &path) -> std::optional<int> {
        const int fd = openFolder(parent, name);
        if (fd < 0)
            return errno;
        DIR *stream = fdopendir(fd);
        if (!stream) {
            const int error = errno;
            close(fd);
            return error;
        }
        levels.push_back({stream, parent, name, path});
        return std::nullopt;
    };

    if (const std::optional<int> error = enter(startParent, startName, startPath))
        return failure(startPath, *error);
    while (!levels.empty()) {
        Level &level = levels.back();
        const int folder = dirfd(level.stream);
        errno = 0;
        const dirent *entry = readdir(level.stream);
        if (!entry) {
            if (errno != 0) {
                const QString reason = failure(level.path, errno);
                closeAll();
                return reason;
            }
            const Level done = level;
            levels.pop_back();
            closedir(done.stream);
            if (unlinkat(done.parent, done.name.constData(), AT_REMOVEDIR) != 0) {
                const QString reason = failure(done.path, errno);
                closeAll();
                return reason;
            }
            continue;
        }
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QString path = level.path + QLatin1Char('/') + QFile::decodeName(name);
        struct stat status;
        if (fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            const QString reason = failure(path, errno);
            closeAll();
            return reason;
        }
        if (S_ISDIR(status.st_mode)) {
            if (levels.size() >= kMaxDepth) {
                closeAll();
                return failure(path, ELOOP);
            }
            const std::optional<int> error = enter(folder, name, path);
            // A folder swapped for a link or a file since it was looked at is
            // removed as what it is now, never entered.
            if (!error)
                continue;
            if (*error != ELOOP && *error != ENOTDIR) {
                closeAll();
                return failure(path, *error);
            }
        }
        if (unlinkat(folder, name.constData(), 0) != 0) {
            const QString reason = failure(path, errno);
            closeAll();
            return reason;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> removeItem(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(slash + 1);
    if (!path.startsWith(QLatin1Char('/')) || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return failure(path, EINVAL);
    const QString parentPath = slash == 0 ? QStringLiteral("/") : path.left(slash);
    const int parent = open(QFile::encodeName(parentPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return failure(path, errno);
    const QByteArray nativeName = QFile::encodeName(name);
    std::optional<QString> reason;
    struct stat status;
    if (fstatat(parent, nativeName.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        reason = failure(path, errno);
    else if (S_ISDIR(status.st_mode))
        reason = removeTree(parent, nativeName, path);
    else if (unlinkat(parent, nativeName.constData(), 0) != 0)
        reason = failure(path, errno);
    close(parent);
    return reason;
}

} // namespace manager
