/*
 * Turns AppleDouble bytes into a list of entries and back, and reads, edits and replaces the
 * companion files that hold them. An edit runs through readCompanion, changedAppleDouble and
 * writeCompanion; the decoded contents carry their original bytes along the whole way. The encoder
 * uses those bytes to patch the old layout when only the resource fork changed size, and otherwise
 * lays the file out afresh. writeCompanion asks isEmpty first, so contents with nothing left in
 * them remove the file instead of being encoded.
 */
#include "platform/files/AppleDouble.h"

#include "platform/files/CanonicalPath.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr qsizetype kHeaderSize = 26; // magic, version, filler, count
constexpr qsizetype kEntryDescriptorSize = 12;
constexpr qsizetype kFinderInfoSize = 32;

quint32 readBE32(const QByteArray &bytes, qsizetype offset)
{
    return qFromBigEndian<quint32>(bytes.constData() + offset);
}

void appendBE32(QByteArray &bytes, quint32 value)
{
    char buffer[4];
    qToBigEndian(value, buffer);
    bytes.append(buffer, 4);
}

void appendBE16(QByteArray &bytes, quint16 value)
{
    char buffer[2];
    qToBigEndian(value, buffer);
    bytes.append(buffer, 2);
}

bool isAllZero(const QByteArray &bytes)
{
    return std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return c == 0; });
}

// The bytes of the original file before its resource fork, with the Finder
// information patched and the fork's length set, when the layout allows it.
std::optional<QByteArray> prefixKeptInPlace(const AppleDouble &contents)
{
    // The original is decoded again because contents.entries may have been edited; this copy gives
    // the sizes and offsets the file really had.
    const std::optional<AppleDouble> before = decodeAppleDouble(contents.original);
    if (!before || before->entries.size() != contents.entries.size())
        return std::nullopt;
    const AppleDoubleEntry *oldFork = before->entry(kAppleDoubleResourceForkID);
    // The fork must run exactly to the end of the file. Bytes after it would have to move or be
    // lost once the fork changes length.
    if (!oldFork || qsizetype(oldFork->offset) + oldFork->data.size() != contents.original.size())
        return std::nullopt;
    for (size_t i = 0; i < contents.entries.size(); ++i) {
        const AppleDoubleEntry &now = contents.entries[i];
        const AppleDoubleEntry &then = before->entries[i];
        if (now.id != then.id)
            return std::nullopt;
        // Only the fork may change size. Another entry of a new length would shift whatever
        // follows it.
        if (now.id != kAppleDoubleResourceForkID && now.data.size() != then.data.size())
            return std::nullopt;
        // Every other entry must end before the fork starts.
        if (now.id != kAppleDoubleResourceForkID && then.offset + quint64(then.data.size()) > oldFork->offset)
            return std::nullopt;
    }
    // Entries rewritten in place must not share bytes with another.
    std::vector<std::pair<quint64, quint64>> spans;
    for (const AppleDoubleEntry &then : before->entries) {
        if (then.id != kAppleDoubleResourceForkID)
            spans.emplace_back(then.offset, then.offset + quint64(then.data.size()));
    }
    // Once sorted by start, comparing neighbours is enough to find an overlap: spans 50-82 and
    // 70-90 fail because 70 is below 82.
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i) {
        if (spans[i].first < spans[i - 1].second)
            return std::nullopt;
    }
    QByteArray prefix = contents.original.left(oldFork->offset);
    for (size_t i = 0; i < contents.entries.size(); ++i) {
        const AppleDoubleEntry &now = contents.entries[i];
        const AppleDoubleEntry &then = before->entries[i];
        // Entry i's descriptor starts at 26 + 12 * i, so the second is at 38 and its length field,
        // 8 bytes in, at 46.
        const qsizetype descriptor = kHeaderSize + qsizetype(i) * kEntryDescriptorSize;
        if (now.id == kAppleDoubleResourceForkID) {
            char length[4];
            qToBigEndian(quint32(now.data.size()), length);
            // The fork's id and offset in the descriptor stay valid, as its data still starts
            // where the prefix ends.
            prefix.replace(descriptor + 8, 4, length, 4);
        } else {
            // Both sizes were found equal above, so this overwrites the bytes and shifts nothing.
            prefix.replace(then.offset, now.data.size(), now.data);
        }
    }
    return prefix;
}

} // namespace

const AppleDoubleEntry *AppleDouble::entry(quint32 id) const
{
    const auto found = std::find_if(entries.cbegin(), entries.cend(), [id](const AppleDoubleEntry &e) { return e.id == id; });
    return found == entries.cend() ? nullptr : &*found;
}

QByteArray AppleDouble::finderInfo() const
{
    // A longer entry is cut and a short or absent one is padded with zeros, so callers get exactly
    // 32 bytes.
    const AppleDoubleEntry *found = entry(kAppleDoubleFinderInfoID);
    QByteArray info = found ? found->data.left(kFinderInfoSize) : QByteArray();
    info.resize(kFinderInfoSize, '\0');
    return info;
}

bool AppleDouble::hasFinderInfo() const
{
    return !isAllZero(finderInfo());
}

QByteArray AppleDouble::resourceFork() const
{
    const AppleDoubleEntry *found = entry(kAppleDoubleResourceForkID);
    return found ? found->data : QByteArray();
}

bool AppleDouble::hasResourceFork() const
{
    return !resourceFork().isEmpty();
}

bool AppleDouble::isEmpty() const
{
    for (const AppleDoubleEntry &e : entries) {
        if (e.id == kAppleDoubleFinderInfoID) {
            // A Mac's own bytes after the 32 keep the entry worth keeping.
            if (!isAllZero(e.data))
                return false;
        } else if (e.id == kAppleDoubleResourceForkID) {
            if (!e.data.isEmpty())
                return false;
        } else {
            // An entry of another id counts as content even when it has no bytes, so a companion
            // holding one is not removed.
            return false;
        }
    }
    return true;
}

std::optional<AppleDouble> decodeAppleDouble(const QByteArray &bytes)
{
    // The size is checked before the first read because readBE32 does no bounds checking of its
    // own.
    if (bytes.size() < kHeaderSize || bytes.size() > kAppleDoubleMaxBytes)
        return std::nullopt;
    const quint32 version = readBE32(bytes, 4);
    // Version 0x00010000 is accepted too. Patching in place keeps that number in the file, while a
    // fresh layout writes kAppleDoubleVersion.
    if (readBE32(bytes, 0) != kAppleDoubleMagic || (version != kAppleDoubleVersion && version != 0x00010000))
        return std::nullopt;
    // The count follows 4 bytes of magic, 4 of version and 16 of filler. With a count of 2 the
    // descriptors end at 26 + 24 = 50, and an entry offset below 50 is refused.
    const quint16 count = qFromBigEndian<quint16>(bytes.constData() + 24);
    if (count > kAppleDoubleMaxEntries || kHeaderSize + qsizetype(count) * kEntryDescriptorSize > bytes.size())
        return std::nullopt;
    AppleDouble contents;
    contents.original = bytes;
    for (quint16 i = 0; i < count; ++i) {
        const qsizetype descriptor = kHeaderSize + qsizetype(i) * kEntryDescriptorSize;
        AppleDoubleEntry e;
        e.id = readBE32(bytes, descriptor);
        e.offset = readBE32(bytes, descriptor + 4);
        // The end of the entry is computed in 64 bits below: in 32 bits an offset of 0xFFFFFFFF
        // plus a length of 2 would wrap to 1 and pass.
        const quint32 length = readBE32(bytes, descriptor + 8);
        // An entry lies after the header and inside the file.
        if (e.id == 0 || e.offset < quint32(kHeaderSize + qsizetype(count) * kEntryDescriptorSize)
            || quint64(e.offset) + length > quint64(bytes.size()))
            return std::nullopt;
        if (contents.entry(e.id))
            return std::nullopt; // one entry per id: two would leave the reader guessing
        e.data = bytes.mid(e.offset, length);
        contents.entries.push_back(std::move(e));
    }
    return contents;
}

QByteArray encodeAppleDouble(const AppleDouble &contents)
{
    // Contents that were not decoded from a file have no original and go straight to the fresh
    // layout.
    if (!contents.original.isEmpty()) {
        if (const std::optional<QByteArray> prefix = prefixKeptInPlace(contents))
            return *prefix + contents.resourceFork();
    }
    // A fresh layout: the entries in their order, the fork last.
    std::vector<const AppleDoubleEntry *> ordered;
    for (const AppleDoubleEntry &e : contents.entries) {
        if (e.id != kAppleDoubleResourceForkID)
            ordered.push_back(&e);
    }
    // Having the fork last is also what lets prefixKeptInPlace accept this file on a later
    // rewrite.
    if (const AppleDoubleEntry *fork = contents.entry(kAppleDoubleResourceForkID))
        ordered.push_back(fork);
    QByteArray bytes;
    appendBE32(bytes, kAppleDoubleMagic);
    appendBE32(bytes, kAppleDoubleVersion);
    bytes.append(16, '\0');
    appendBE16(bytes, quint16(ordered.size()));
    // Data starts right after the descriptors. With Finder information of 32 bytes and a fork, the
    // first entry is at 26 + 2 * 12 = 50 and the fork at 82.
    quint32 offset = quint32(kHeaderSize + qsizetype(ordered.size()) * kEntryDescriptorSize);
    for (const AppleDoubleEntry *e : ordered) {
        appendBE32(bytes, e->id);
        appendBE32(bytes, offset);
        appendBE32(bytes, quint32(e->data.size()));
        offset += quint32(e->data.size());
    }
    for (const AppleDoubleEntry *e : ordered)
        bytes.append(e->data);
    return bytes;
}

AppleDouble changedAppleDouble(AppleDouble contents, const AppleDoubleChange &change)
{
    // An added entry gets offset 0, which does no harm: the changed entry count makes
    // prefixKeptInPlace give up, and the fresh layout computes its own offsets.
    const auto setEntry = [&contents](quint32 id, const QByteArray &data) {
        auto found = std::find_if(contents.entries.begin(), contents.entries.end(), [id](const AppleDoubleEntry &e) { return e.id == id; });
        if (found != contents.entries.end())
            found->data = data;
        else
            contents.entries.push_back({id, 0, data});
    };
    if (change.finderInfo) {
        // This points into contents.entries, which setEntry may reallocate, so it must not be used
        // after the call below.
        const AppleDoubleEntry *old = contents.entry(kAppleDoubleFinderInfoID);
        // The Mac's own bytes after the 32 stay; only the 32 change.
        QByteArray info = change.finderInfo->left(kFinderInfoSize);
        // An empty value becomes 32 zeros and the entry stays in the list; isEmpty does not count
        // an all-zero entry as content.
        info.resize(kFinderInfoSize, '\0');
        if (old && old->data.size() > kFinderInfoSize)
            info += old->data.mid(kFinderInfoSize);
        setEntry(kAppleDoubleFinderInfoID, info);
    }
    if (change.resourceFork)
        setEntry(kAppleDoubleResourceForkID, *change.resourceFork);
    return contents;
}

QByteArray companionPathOf(const QByteArray &canonicalItemPath, bool itemIsMountRoot)
{
    // A mount root's parent folder lies on another volume, so its companion goes inside it:
    // "/mnt/usb" gives "/mnt/usb/._.", while an ordinary "/a/b.txt" gives "/a/._b.txt".
    if (itemIsMountRoot || canonicalItemPath == "/")
        return childOfPath(canonicalItemPath, "._.");
    return childOfPath(parentOfPath(canonicalItemPath), "._" + lastComponentOfPath(canonicalItemPath));
}

int readCompanion(const QByteArray &companionPath, AppleDouble &contents)
{
    // O_NONBLOCK keeps the open from waiting for a writer if the name belongs to a pipe; the type
    // is checked on the open descriptor afterwards.
    const int fd = ::open(companionPath.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno;
    QFile file;
    // The QFile owns the descriptor only once this open succeeds. After that every return closes
    // it; on failure it must be closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return EIO;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return errno;
    if (!S_ISREG(info.st_mode))
        return EINVAL;
    if (info.st_size > kAppleDoubleMaxBytes)
        return EFBIG;
    // Asking for one byte more than the limit catches a file that grew after fstat gave its size.
    const QByteArray bytes = file.read(kAppleDoubleMaxBytes + 1);
    if (bytes.size() > kAppleDoubleMaxBytes)
        return EFBIG;
    std::optional<AppleDouble> decoded = decodeAppleDouble(bytes);
    if (!decoded)
        return EINVAL;
    // The caller's contents are replaced only here, so they are untouched on every error.
    contents = std::move(*decoded);
    return 0;
}

int writeCompanion(const QByteArray &companionPath, const AppleDouble &contents, quint32 itemMode)
{
    // Removing a companion that does not exist counts as success, so ENOENT is not reported.
    if (contents.isEmpty()) {
        if (::unlink(companionPath.constData()) != 0 && errno != ENOENT)
            return errno;
        return 0;
    }
    const QByteArray bytes = encodeAppleDouble(contents);
    if (bytes.size() > kAppleDoubleMaxBytes)
        return EFBIG;
    QSaveFile file(QFile::decodeName(companionPath));
    // Without the fallback QSaveFile never writes into the existing file: the new bytes go to a
    // temporary file that commit renames over it.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return file.error() == QFileDevice::PermissionsError ? EACCES : EIO;
    // The companion tells as much as the item does: no more readers than it has.
    if (::fchmod(file.handle(), itemMode & 0666) != 0) {
        // errno is saved because cancelWriting may make system calls that change it.
        const int error = errno;
        file.cancelWriting();
        return error;
    }
    // The mode was narrowed before any content goes in. A short write is reported as a full disk,
    // and cancelling leaves the old companion in place.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return ENOSPC;
    }
    return file.commit() ? 0 : EIO;
}

} // namespace platform
