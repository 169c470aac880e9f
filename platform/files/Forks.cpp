/*
 * Opens a file's data or resource fork under a number, then serves sizes and reads by that number
 * from one process-wide table. A regular file's data fork stays a descriptor and is read at each
 * call; a link's target and a resource fork are copied into memory at opening, so later changes to
 * them do not show. The mutex covers the table and its counter, not the reading: each call works
 * on its own shared pointer. A number works from FSOpenFork until FSCloseFork.
 */
#include "platform/files/Forks.h"

#include "platform/files/ExtendedAttributes.h"
#include "platform/files/FileManagerErrors.h"
#include "platform/files/FileManagerFailure.h"
#include "platform/files/ReferenceTable.h"

#include <QHash>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char16_t kResourceForkName[] = u"RESOURCE_FORK";

// A fork held open: the data fork as a descriptor, anything else as bytes.
struct OpenFork {
    // A descriptor of -1 marks a fork served from bytes; forkSize and FSReadFork choose their
    // route by it.
    int fd = -1;
    QByteArray bytes;
    qint64 mark = 0;

    ~OpenFork()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

struct ForkTable {
    std::mutex mutex;
    QHash<FSIORefNum, std::shared_ptr<OpenFork>> forks;
    // Numbers start at 1, so the 0 that FSOpenFork leaves on failure never names a fork.
    FSIORefNum next = 1;
};

ForkTable &forkTable()
{
    static ForkTable table;
    return table;
}

std::shared_ptr<OpenFork> openFork(FSIORefNum refNum)
{
    ForkTable &table = forkTable();
    const std::lock_guard lock(table.mutex);
    // The copied pointer keeps the fork alive after the lock is dropped: a close on another thread
    // removes the entry, but the descriptor closes only when the last user lets go. An unknown
    // number gives a null pointer.
    return table.forks.value(refNum);
}

bool isForkName(qsizetype length, const UniChar *name, const char16_t *expected)
{
    const qsizetype expectedLength = qsizetype(std::char_traits<char16_t>::length(expected));
    // The length is tested first because name may be null for the empty name, and memcmp must not
    // be given a null pointer.
    return length == expectedLength && (length == 0 || std::memcmp(name, expected, size_t(length) * sizeof(UniChar)) == 0);
}

OSErr openDataFork(const platform::ReferencedItem &item, OpenFork &fork)
{
    if (item.status.type == NSFileType::SymbolicLink) {
        QByteArray target(4096, Qt::Uninitialized);
        const ssize_t length = ::readlink(item.path.constData(), target.data(), size_t(target.size()));
        if (length < 0)
            return platform::failWithErrno(errno, QStringLiteral("Cannot read the link"));
        target.truncate(length);
        fork.bytes = target;
        return noErr;
    }
    // O_NONBLOCK keeps the open from waiting for a writer when the item is a FIFO, and O_NOFOLLOW
    // makes it fail if a link has taken the item's place since it was resolved.
    fork.fd = ::open(item.path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fork.fd < 0)
        return platform::failWithErrno(errno, QStringLiteral("Cannot open the data fork"));
    // The check is made on the open descriptor, so it concerns the very object that will be read.
    // On failure the descriptor is closed when the caller's OpenFork goes away.
    struct stat info {};
    if (::fstat(fork.fd, &info) != 0 || !S_ISREG(info.st_mode))
        return platform::failWith(notAFileErr, QStringLiteral("Only a regular file has a data fork to read"));
    return noErr;
}

OSErr openResourceFork(const platform::ReferencedItem &item, OpenFork &fork)
{
    const int error = platform::readExtendedAttribute(item.path, platform::FinalLink::DoNotFollow,
        platform::kResourceForkAttributeName, fork.bytes);
    // ENODATA means the attribute is missing, ENOTSUP that the file system keeps none; both read
    // as an empty fork.
    if (error == ENODATA || error == ENOTSUP) {
        fork.bytes.clear(); // every file has one, empty or not
        return noErr;
    }
    if (error != 0)
        return platform::failWithErrno(error, QStringLiteral("Cannot read the resource fork"));
    return noErr;
}

qint64 forkSize(const OpenFork &fork)
{
    if (fork.fd < 0)
        return fork.bytes.size();
    struct stat info {};
    return ::fstat(fork.fd, &info) == 0 ? qint64(info.st_size) : -1;
}

} // namespace

void FSGetDataForkName(HFSUniStr255 &dataForkName)
{
    dataForkName = HFSUniStr255 {};
}

void FSGetResourceForkName(HFSUniStr255 &resourceForkName)
{
    platform::fillHFSUniStr255(QStringView(kResourceForkName), resourceForkName);
}

OSErr FSOpenFork(const FSRef &ref, qsizetype forkNameLength, const UniChar *forkName, qint8 permissions,
    FSIORefNum &forkRefNum)
{
    // Cleared before the first check, so that no failure leaves an old number in the caller's
    // variable.
    forkRefNum = 0;
    if (permissions != fsRdPerm)
        return platform::failWith(paramErr, QStringLiteral("Forks open for reading only"));
    if (forkNameLength < 0 || (forkNameLength > 0 && !forkName))
        return platform::failWith(paramErr, QStringLiteral("No fork name"));
    const bool data = isForkName(forkNameLength, forkName, u"");
    if (!data && !isForkName(forkNameLength, forkName, kResourceForkName))
        return platform::failWith(errFSForkNotFound, QStringLiteral("Files have a data fork and a resource fork only"));
    platform::ReferencedItem item;
    if (const OSErr error = platform::resolveReference(ref, item); error != noErr)
        return platform::failWith(error, QStringLiteral("The file is gone"));
    if (item.status.type == NSFileType::Directory)
        return platform::failWith(notAFileErr, QStringLiteral("Folders have no forks"));
    auto fork = std::make_shared<OpenFork>();
    if (const OSErr error = data ? openDataFork(item, *fork) : openResourceFork(item, *fork); error != noErr)
        return error;
    // The fork is opened before the lock is taken, so slow file access does not hold up other
    // threads' look-ups.
    ForkTable &table = forkTable();
    const std::lock_guard lock(table.mutex);
    // Stopping here keeps the counter from overflowing, and numbers from being reused. The last
    // number given out is one below the maximum.
    if (table.next == std::numeric_limits<FSIORefNum>::max())
        return platform::failWith(ioErr, QStringLiteral("Too many forks were opened"));
    forkRefNum = table.next++;
    table.forks.insert(forkRefNum, std::move(fork));
    return noErr;
}

OSErr FSGetForkSize(FSIORefNum forkRefNum, qint64 &size)
{
    const std::shared_ptr<OpenFork> fork = openFork(forkRefNum);
    if (!fork)
        return platform::failWith(rfNumErr, QStringLiteral("No open fork has that number"));
    const qint64 found = forkSize(*fork);
    if (found < 0)
        return platform::failWithErrno(errno, QStringLiteral("Cannot read the fork's size"));
    size = found;
    return noErr;
}

OSErr FSReadFork(FSIORefNum forkRefNum, quint16 positionMode, qint64 positionOffset, quint64 requestCount,
    void *buffer, quint64 *actualCount)
{
    if (actualCount)
        *actualCount = 0;
    const std::shared_ptr<OpenFork> fork = openFork(forkRefNum);
    if (!fork)
        return platform::failWith(rfNumErr, QStringLiteral("No open fork has that number"));
    if (requestCount > 0 && !buffer)
        return platform::failWith(paramErr, QStringLiteral("No buffer to read into"));
    qint64 start = 0;
    // Only the two low bits choose the position; higher bits are ignored. With a 10-byte fork,
    // fsFromLEOF and offset -4 start at 6.
    switch (positionMode & 3) {
    case fsAtMark: start = fork->mark; break;
    case fsFromStart: start = positionOffset; break;
    case fsFromLEOF: start = forkSize(*fork) + positionOffset; break;
    case fsFromMark: start = fork->mark + positionOffset; break;
    }
    if (start < 0)
        return platform::failWith(posErr, QStringLiteral("A read cannot start before the fork"));
    quint64 done = 0;
    if (fork->fd < 0) {
        // A start at or past the end leaves nothing to copy. From 6 in a 10-byte fork, a request
        // for 6 bytes gets 4, moves the mark to 10 and answers eofErr.
        const quint64 left = start < fork->bytes.size() ? quint64(fork->bytes.size() - start) : 0;
        done = std::min(requestCount, left);
        if (done > 0)
            std::memcpy(buffer, fork->bytes.constData() + start, done);
    } else {
        // A read may stop short of what was asked without being at the end.
        while (done < requestCount) {
            // One pread is asked for at most 1 GiB, so a 3 GiB request takes at least three
            // rounds. pread takes its own offset and leaves the descriptor's alone, so the mark is
            // the only position that counts.
            const size_t chunk = size_t(std::min<quint64>(requestCount - done, 1 << 30));
            const ssize_t read = ::pread(fork->fd, static_cast<char *>(buffer) + done, chunk, off_t(start + qint64(done)));
            if (read < 0) {
                if (errno == EINTR)
                    continue;
                // Bytes that arrived before the error still count: the mark and the count include
                // them, so a caller can go on from there.
                fork->mark = start + qint64(done);
                if (actualCount)
                    *actualCount = done;
                return platform::failWithErrno(errno, QStringLiteral("Cannot read the fork"));
            }
            if (read == 0)
                break;
            done += quint64(read);
        }
    }
    // The mark follows the start even when nothing was read: a request for 0 bytes at fsFromStart
    // 100 just sets the mark to 100 and answers noErr.
    fork->mark = start + qint64(done);
    if (actualCount)
        *actualCount = done;
    return done < requestCount ? eofErr : noErr;
}

OSErr FSCloseFork(FSIORefNum forkRefNum)
{
    ForkTable &table = forkTable();
    const std::lock_guard lock(table.mutex);
    // Removing the entry drops the table's share; the OpenFork destructor closes the descriptor,
    // at once unless a call is still using the fork.
    if (table.forks.remove(forkRefNum) == 0)
        return platform::failWith(rfNumErr, QStringLiteral("No open fork has that number"));
    return noErr;
}
