/*
 * Turns fanotify's raw event buffers into reports that name folders by path. mark() opens a
 * folder, checks that handles on its file system lead back to paths, sets one mark per file system
 * and keeps the folder open. readReports() later walks the queued events, and folderOf() finds the
 * kept folder by its file system id and reopens the reported handle through it. The kept
 * descriptors must therefore live as long as reports are read; the destructor closes them.
 */
#include "desktop/mdindex/FileSystemMarks.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace mdindex {

namespace {

// Folders made, removed and renamed, of folders too (FAN_ONDIR); plain
// files come along, as the kernel cannot leave them out, and are passed over.
constexpr quint64 kMarkedEvents = FAN_CREATE | FAN_DELETE | FAN_RENAME | FAN_ONDIR;
constexpr int kHandleBytes = 128; // MAX_HANDLE_SZ

// statfs and the event records use different types for the same eight bytes; copying them into one
// integer lets mark() and folderOf() compare them.
quint64 fsidOf(const void *fsid)
{
    quint64 value = 0;
    std::memcpy(&value, fsid, sizeof value);
    return value;
}

std::string linkTarget(int descriptor)
{
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    std::string target(4096, '\0');
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
    // readlink adds no terminator and cuts a long target silently, so a result that fills all 4096
    // bytes counts as cut and is refused.
    if (length <= 0 || size_t(length) >= target.size())
        return {};
    target.resize(size_t(length));
    // An open folder removed since is named "... (deleted)", which is no path.
    if (target.front() != '/' || target.ends_with(" (deleted)"))
        return {};
    return target;
}

// The folder's path as the kernel names it from a handle of its own: when a
// mark's reports cannot be turned back into paths (no permission to open by
// handle, or a file system without handles), the mark is no use.
bool resolvesByHandle(int folder)
{
    // file_handle ends in an array without a size of its own, so room for the handle's bytes is
    // reserved behind it, and handle_bytes tells the kernel how much there is.
    alignas(file_handle) char storage[sizeof(file_handle) + kHandleBytes];
    auto *handle = reinterpret_cast<file_handle *>(storage);
    handle->handle_bytes = kHandleBytes;
    int mountId = 0;
    if (::name_to_handle_at(folder, "", handle, &mountId, AT_EMPTY_PATH) != 0)
        return false;
    const int reopened = ::open_by_handle_at(folder, handle, O_PATH | O_CLOEXEC);
    if (reopened < 0)
        return false;
    // Without the check for empty, two failed lookups would compare equal and pass.
    const bool same = !linkTarget(reopened).empty() && linkTarget(reopened) == linkTarget(folder);
    ::close(reopened);
    return same;
}

} // namespace

FileSystemMarks::FileSystemMarks()
    : m_descriptor(::fanotify_init(FAN_CLASS_NOTIF | FAN_REPORT_DFID_NAME | FAN_NONBLOCK | FAN_CLOEXEC,
                                   O_RDONLY | O_CLOEXEC))
{
}

FileSystemMarks::~FileSystemMarks()
{
    for (const MarkedFileSystem &marked : m_fileSystems)
        ::close(marked.mountDescriptor);
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

bool FileSystemMarks::mark(const std::string &path)
{
    if (m_descriptor < 0)
        return false;
    const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return false;
    struct statfs fileSystem;
    if (::fstatfs(folder, &fileSystem) != 0 || !resolvesByHandle(folder)) {
        ::close(folder);
        return false;
    }
    const quint64 fsid = fsidOf(&fileSystem.f_fsid);
    // Another root on a file system marked before needs no second mark: its descriptor is closed
    // and only its path kept. Two roots on one file system leave one element in m_fileSystems and
    // two in m_roots.
    const bool markedAlready = std::any_of(m_fileSystems.begin(), m_fileSystems.end(),
                                           [&](const MarkedFileSystem &marked) { return marked.fsid == fsid; });
    if (markedAlready) {
        ::close(folder);
    } else {
        if (::fanotify_mark(m_descriptor, FAN_MARK_ADD | FAN_MARK_FILESYSTEM, kMarkedEvents, folder, nullptr) != 0) {
            ::close(folder);
            return false;
        }
        // The list owns folder from here on, so it is not closed on this branch.
        m_fileSystems.push_back({fsid, folder});
    }
    m_roots.push_back(path);
    return true;
}

bool FileSystemMarks::covers(const std::string &root) const
{
    return std::find(m_roots.begin(), m_roots.end(), root) != m_roots.end();
}

// name is set before any lookup can fail, as readReports() builds a string from it even when the
// returned path is empty. It points into the event buffer, right behind the handle's bytes, so it
// must be copied before the next read.
std::string FileSystemMarks::folderOf(const void *fidRecord, const char **name) const
{
    const auto *record = static_cast<const fanotify_event_info_fid *>(fidRecord);
    auto *handle = reinterpret_cast<file_handle *>(const_cast<unsigned char *>(record->handle));
    *name = reinterpret_cast<const char *>(handle->f_handle) + handle->handle_bytes;
    const quint64 fsid = fsidOf(&record->fsid);
    const auto marked = std::find_if(m_fileSystems.begin(), m_fileSystems.end(),
                                     [&](const MarkedFileSystem &fileSystem) { return fileSystem.fsid == fsid; });
    if (marked == m_fileSystems.end())
        return {};
    const int folder = ::open_by_handle_at(marked->mountDescriptor, handle, O_PATH | O_CLOEXEC);
    if (folder < 0)
        return {}; // gone since: its own removal is reported to its parent
    std::string path = linkTarget(folder);
    ::close(folder);
    return path;
}

bool FileSystemMarks::readReports(const std::function<void(const MarkReport &)> &take)
{
    if (m_descriptor < 0)
        return false;
    bool any = false;
    alignas(fanotify_event_metadata) char buffer[64 * 1024];
    for (;;) {
        const ssize_t length = ::read(m_descriptor, buffer, sizeof buffer);
        // The descriptor does not block, so an emptied queue makes read fail and ends the loop
        // here. The result is true once a read brought data, even if that held only plain files
        // and take was not called.
        if (length <= 0)
            return any;
        any = true;
        for (const char *at = buffer; at + sizeof(fanotify_event_metadata) <= buffer + length;) {
            const auto *event = reinterpret_cast<const fanotify_event_metadata *>(at);
            // A length too small could keep the walk on the spot and one too large would lead it
            // past the data; either drops the rest of this buffer.
            if (event->event_len < sizeof(fanotify_event_metadata) || at + event->event_len > buffer + length)
                break;
            const char *end = at + event->event_len;
            MarkReport report;
            report.isFolder = event->mask & FAN_ONDIR;
            if (event->mask & FAN_Q_OVERFLOW) {
                report.kind = MarkReport::Kind::Overflow;
            } else if (report.isFolder) {
                // Folders only: a plain file is never named in the index.
                // A folder made and removed again may come as one report.
                report.kind = event->mask & FAN_RENAME ? MarkReport::Kind::Renamed : MarkReport::Kind::Changed;
                // A rename can bring an old and a new record, which fill both pairs; a folder made
                // or removed fills only folder and name.
                for (const char *info = at + event->metadata_len; info + sizeof(fanotify_event_info_header) <= end;) {
                    const auto *header = reinterpret_cast<const fanotify_event_info_header *>(info);
                    if (header->len < sizeof(fanotify_event_info_header) || info + header->len > end)
                        break;
                    const char *name = nullptr;
                    if (header->info_type == FAN_EVENT_INFO_TYPE_DFID_NAME
                        || header->info_type == FAN_EVENT_INFO_TYPE_OLD_DFID_NAME) {
                        report.folder = folderOf(info, &name);
                        report.name = name;
                    } else if (header->info_type == FAN_EVENT_INFO_TYPE_NEW_DFID_NAME) {
                        report.toFolder = folderOf(info, &name);
                        report.toName = name;
                    }
                    info += header->len;
                }
                // A rename with just one side resolved stays Renamed and leaves the other folder
                // empty, which take must expect.
                if (report.folder.empty() && report.toFolder.empty())
                    report.kind = MarkReport::Kind::Unknown;
            }
            if (event->fd >= 0)
                ::close(event->fd);
            if (report.kind == MarkReport::Kind::Overflow || report.isFolder)
                take(report);
            at = end;
        }
    }
}

} // namespace mdindex
