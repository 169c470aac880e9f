#pragma once
// Changes of whole file systems, from one fanotify mark each: every folder
// made, removed or renamed anywhere on a marked file system is reported, with
// no watch per folder, no budget to run out of and nothing to look at while
// nothing changes. The kernel allows such a mark only to a process that may
// administer the system (and resolving its reports to paths only to one that
// may read every folder), so an ordinary user's service goes without and
// watches folders one by one instead (FolderWatches).

#include <QtGlobal>

#include <functional>
#include <string>
#include <vector>

namespace mdindex {

struct MarkReport {
    enum class Kind : quint8 {
        Changed,  // a folder by that name made or removed, or both
        Renamed,  // from folder/name to toFolder/toName
        Overflow, // the kernel dropped reports: anything may have changed
        Unknown,  // a change in a folder that cannot be named now (gone since)
    };
    Kind kind = Kind::Unknown;
    bool isFolder = false;
    std::string folder; // absolute path of the folder that changed
    std::string name;
    std::string toFolder;
    std::string toName;
};

class FileSystemMarks
{
public:
    // Opens the group when the kernel permits it; descriptor() is -1 otherwise.
    FileSystemMarks();
    ~FileSystemMarks();
    FileSystemMarks(const FileSystemMarks &) = delete;
    FileSystemMarks &operator=(const FileSystemMarks &) = delete;

    // Non-blocking, to be read when it is readable.
    int descriptor() const { return m_descriptor; }

    // Marks the file system that holds the folder at path; true when its
    // changes are reported from now on and can be named by path (the mark
    // is kept for the group's life).
    bool mark(const std::string &path);
    // Whether a folder marked before lies on a marked file system: the roots
    // given to mark() that succeeded.
    bool covers(const std::string &root) const;

    // Calls take with each report the kernel has queued; false when nothing
    // was queued.
    bool readReports(const std::function<void(const MarkReport &)> &take);

private:
    struct MarkedFileSystem {
        quint64 fsid = 0;
        int mountDescriptor = -1; // a folder on it, to resolve reported folders from
    };
    std::string folderOf(const void *fidRecord, const char **name) const;

    int m_descriptor = -1;
    std::vector<MarkedFileSystem> m_fileSystems;
    std::vector<std::string> m_roots;
};

} // namespace mdindex
