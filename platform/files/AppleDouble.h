#pragma once
// AppleDouble companion files ("._name" beside the item), the format Mac
// systems use to keep Finder information and resource forks on volumes
// that cannot hold them. Here they take a resource fork too large for one
// extended attribute, and the Finder information and resource fork on file
// systems that keep no user attributes at all (FAT, old tmpfs, some NFS).
//
// Layout (every number big-endian): the magic 0x00051607, the version
// 0x00020000, 16 filler bytes, the entry count, then per entry its id,
// offset and length; the entries' bytes follow. Id 9 is the Finder
// information (32 bytes; a Mac may append more of its own), id 2 the
// resource fork, which a Mac writes last so that it can grow in place.
//
// The decoder trusts nothing in the file: every entry must lie inside it,
// after the header, entries are at most 64, the file at most 64 MiB. Entries of other ids, and
// the bytes a Mac appends to the Finder information, are kept as they are
// whenever a companion is rewritten.

#include <QByteArray>

#include <optional>
#include <vector>

namespace platform {

constexpr quint32 kAppleDoubleMagic = 0x00051607;
constexpr quint32 kAppleDoubleVersion = 0x00020000;
constexpr quint32 kAppleDoubleResourceForkID = 2;
constexpr quint32 kAppleDoubleFinderInfoID = 9;
constexpr qsizetype kAppleDoubleMaxBytes = 64 * 1024 * 1024;
constexpr qsizetype kAppleDoubleMaxEntries = 64;

struct AppleDoubleEntry {
    quint32 id = 0;
    quint32 offset = 0; // as found in the file (ignored by the encoder)
    QByteArray data;
};

struct AppleDouble {
    std::vector<AppleDoubleEntry> entries; // in the order of the file's entry list
    QByteArray original; // the bytes decoded, if any

    const AppleDoubleEntry *entry(quint32 id) const;
    // The 32 bytes of Finder information (zeros when there is none).
    QByteArray finderInfo() const;
    bool hasFinderInfo() const; // present and not all zeros
    QByteArray resourceFork() const;
    bool hasResourceFork() const; // present and not empty
    // True when nothing worth a file is left.
    bool isEmpty() const;
};

// nullopt for anything that is not a well-formed AppleDouble (or
// AppleSingle-versioned AppleDouble 1) file within the bounds.
std::optional<AppleDouble> decodeAppleDouble(const QByteArray &bytes);

// A file with the entries in order, the resource fork last. When the
// contents were decoded from a file whose last entry was the resource fork,
// and the other entries kept their ids and sizes, every byte before the fork
// stays where it was (so that offsets a Mac keeps inside its Finder
// information entry stay right).
QByteArray encodeAppleDouble(const AppleDouble &contents);

// Finder information and resource fork changed in place: an empty optional
// leaves that part alone, an empty QByteArray removes it.
struct AppleDoubleChange {
    std::optional<QByteArray> finderInfo;
    std::optional<QByteArray> resourceFork;
};
AppleDouble changedAppleDouble(AppleDouble contents, const AppleDoubleChange &change);

// The companion's path for an item's canonical path: "._name" beside it; a
// volume's root folder has "._." inside it.
QByteArray companionPathOf(const QByteArray &canonicalItemPath, bool itemIsMountRoot);

// Reads the companion: 0 with the contents, ENOENT when there is none, or
// another errno value (EINVAL for a file that is not AppleDouble, EFBIG for
// one beyond the bounds). A companion that is a symbolic link is never
// followed (ELOOP).
int readCompanion(const QByteArray &companionPath, AppleDouble &contents);

// Replaces the companion atomically with the contents, its permission bits
// those of the item (mode & 0666), or removes it when nothing is left.
// 0 or an errno value.
int writeCompanion(const QByteArray &companionPath, const AppleDouble &contents, quint32 itemMode);

} // namespace platform
