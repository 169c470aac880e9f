#pragma once
// What tells one file-system object from another over time, for file
// references and aliases.
//
// Identity rule: the same device, the same inode number and, where the file
// system records one (statx), the same birth time. Inode numbers are reused
// once an object is deleted; the birth time tells the newcomer from the
// original. On file systems without birth times (or kernels without statx)
// device and inode alone decide, so a newcomer that reuses a deleted
// object's inode number passes for it.

#include "platform/files/FileAttributes.h"

#include <QHashFunctions>

#include <optional>

namespace platform {

struct FileIdentity {
    quint64 device = 0; // major << 32 | minor
    quint64 inode = 0;
    bool hasBirthTime = false;
    qint64 birthSeconds = 0; // zero without a birth time
    quint32 birthNanoseconds = 0;

    friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
};

size_t qHash(const FileIdentity &identity, size_t seed = 0);

struct ItemStatus {
    FileIdentity identity;
    NSFileType type = NSFileType::Unknown;
};

enum class FinalLink { Follow, DoNotFollow };

// The identity and type of the item at path (relative to dirFd, as in
// statx), or nullopt when there is none.
std::optional<ItemStatus> statusOfItem(int dirFd, const char *path, FinalLink finalLink);

// The device of an open descriptor, in the form FileIdentity holds.
std::optional<quint64> deviceOfDescriptor(int fd);

} // namespace platform
