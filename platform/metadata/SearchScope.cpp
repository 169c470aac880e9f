/*
 * Works out where a metadata search walks and which mount points it must not enter from above.
 * localComputerScope reads the kernel's mount table, parseMountInfo turns it into entries, and
 * makeSearchScope joins those with the folders the caller passes, asking isSearchedFileSystem
 * about each mount. Folders and mount points are compared as text, so they must be absolute and
 * have no trailing slash; scopeFoldersFromEnvironment delivers them that way.
 */
#include "platform/metadata/SearchScope.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

namespace platform {
namespace {

// Matched by the exact name, so "fuse" does not cover "fuse.sshfs"; isSearchedFileSystem tests
// that prefix itself. "fuseblk" matches neither and is searched.
const std::unordered_set<std::string_view> kUnsearchedTypes = {
    // kernel and device views
    "proc", "sysfs", "devtmpfs", "devpts", "cgroup", "cgroup2", "securityfs", "debugfs",
    "tracefs", "pstore", "bpf", "configfs", "fusectl", "mqueue", "hugetlbfs", "binfmt_misc",
    "efivarfs", "selinuxfs", "rpc_pipefs", "nsfs", "nfsd",
    // walking an automount point would mount what it stands for
    "autofs",
    // other machines' files, and the host's share in a virtual machine
    "nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "ceph", "glusterfs", "9p",
    "virtiofs", "davfs", "lustre", "gpfs", "fuse",
};

// /proc/self/mountinfo escapes space, tab, newline and backslash as \ooo.
std::string unescapeMountField(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        // "My\040Disk" gives 0 * 64 + 4 * 8 + 0 = 32, a space. A backslash without three octal
        // digits after it is kept as it stands.
        if (field[i] == '\\' && i + 3 < field.size()
            && std::all_of(field.begin() + i + 1, field.begin() + i + 4,
                           [](char c) { return c >= '0' && c <= '7'; })) {
            out += char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// Strictly inside: a folder is not inside itself, and the "/" test keeps "/data2" out of "/data".
// The root needs its own case because it already ends in the slash.
bool isInside(std::string_view path, std::string_view folder)
{
    if (folder == "/")
        return path.size() > 1 && path.front() == '/';
    return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

bool isInsideAny(std::string_view path, const std::vector<std::string> &folders)
{
    return std::any_of(folders.begin(), folders.end(),
                       [path](const std::string &folder) { return isInside(path, folder); });
}

} // namespace

std::vector<MountEntry> parseMountInfo(std::string_view text)
{
    // id parent major:minor root mountpoint options [optional...] - type source superoptions
    std::vector<MountEntry> mounts;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        const std::vector<std::string> words{std::istream_iterator<std::string>(fields), {}};
        const auto separator = std::find(words.begin(), words.end(), "-");
        // The mount point is word 4 and the options word 5, so the "-" can stand at 6 at the
        // earliest, and the type must follow it.
        if (words.size() < 5 || separator == words.end() || separator - words.begin() < 6
            || words.end() - separator < 2)
            continue;
        mounts.push_back({unescapeMountField(words[4]), *(separator + 1)});
    }
    return mounts;
}

bool isSearchedFileSystem(const MountEntry &mount)
{
    if (kUnsearchedTypes.contains(mount.type) || mount.type.starts_with("fuse."))
        return false;
    // Memory file systems hold users' files in /tmp or elsewhere, but only
    // runtime state in the system's own folders.
    if (mount.type == "tmpfs" || mount.type == "ramfs") {
        for (const std::string_view system : {"/dev", "/run", "/sys", "/proc"}) {
            if (mount.mountPoint == system || isInside(mount.mountPoint, system))
                return false;
        }
    }
    // A type that no rule names is searched.
    return true;
}

SearchScope makeSearchScope(const std::vector<MountEntry> &mounts,
                            const std::vector<std::string> &folders)
{
    SearchScope scope;
    std::vector<std::string> roots;
    for (const std::string &folder : folders) {
        // A folder listed twice is not inside itself, so both copies pass and are merged below.
        if (!isInsideAny(folder, folders))
            roots.push_back(folder);
    }
    for (const MountEntry &mount : mounts) {
        // Goes in whether the mount is searched or not. A searched one needs a root of its own,
        // since the walk will not reach it from its parent.
        scope.mountPoints.insert(mount.mountPoint);
        if (isSearchedFileSystem(mount) && (folders.empty() || isInsideAny(mount.mountPoint, roots)))
            roots.push_back(mount.mountPoint);
    }
    std::sort(roots.begin(), roots.end());
    roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
    scope.roots = std::move(roots);
    return scope;
}

std::vector<std::string> scopeFoldersFromEnvironment()
{
    std::vector<std::string> folders;
    const QString setting = qEnvironmentVariable("PLATFORM_METADATA_SCOPE");
    for (const QString &folder : setting.split(u':', Qt::SkipEmptyParts)) {
        // Relative folders are dropped. Cleaning turns "/data/" into "/data", the form isInside
        // relies on.
        if (QDir::isAbsolutePath(folder))
            folders.push_back(QFile::encodeName(QDir::cleanPath(folder)).toStdString());
    }
    return folders;
}

SearchScope localComputerScope(const std::vector<std::string> &folders)
{
    std::ifstream file("/proc/self/mountinfo");
    // If the table cannot be read the text is empty, and the scope has no roots but the folders
    // given.
    const std::string text{std::istreambuf_iterator<char>(file), {}};
    return makeSearchScope(parseMountInfo(text), folders);
}

} // namespace platform
