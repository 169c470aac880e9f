/*
 * Compares two items fork by fork and sums a file's data, both through fixed-size buffers, so
 * memory use does not grow with the file. A comparison goes from paths to references, then to the
 * data forks and, only if those are equal, to the resource forks. The checksum takes its own route
 * through a plain descriptor, feeding blocks to a running sum that is finished at the end.
 * Failures come out as false or nullopt, so a false comparison does not prove that the contents
 * differ.
 */
#include "helpers/TNUtils/FileContents.h"

#include "helpers/TNCoreUtils/Checksums.h"
#include "helpers/TNUtils/FileReferences.h"
#include "platform/files/FileManagerErrors.h"
#include "platform/files/Forks.h"

#include <QFile>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TNUtils {

namespace {

constexpr quint64 kCompareBlock = 1024;
// An even size, so that every block but the last adds whole words.
constexpr qint64 kChecksumBlock = 1024 * 1024;

// Holds one fork open for reading during a scope, so the early returns of a comparison need no
// closing code. Copying is deleted because two owners would close the same reference number twice.
class OpenedFork {
public:
    OpenedFork(const FSRef *ref, bool dataFork)
    {
        HFSUniStr255 name;
        if (dataFork)
            FSGetDataForkName(name);
        else
            FSGetResourceForkName(name);
        // A null reference is tested first and leaves the fork not open, so it is never
        // dereferenced.
        m_opened = ref && FSOpenFork(*ref, name.length, name.unicode, fsRdPerm, m_refNum) == noErr;
    }
    ~OpenedFork()
    {
        if (m_opened)
            FSCloseFork(m_refNum);
    }
    OpenedFork(const OpenedFork &) = delete;
    OpenedFork &operator=(const OpenedFork &) = delete;

    bool isOpen() const { return m_opened; }
    FSIORefNum refNum() const { return m_refNum; }

private:
    FSIORefNum m_refNum = 0;
    bool m_opened = false;
};

} // namespace

bool tnIsFork(const FSRef *first, const FSRef *second, bool dataFork)
{
    const OpenedFork a(first, dataFork);
    const OpenedFork b(second, dataFork);
    if (!a.isOpen() || !b.isOpen())
        return false;
    qint64 sizeA = 0;
    qint64 sizeB = 0;
    // Unequal sizes settle the answer before any data is read.
    if (FSGetForkSize(a.refNum(), sizeA) != noErr || FSGetForkSize(b.refNum(), sizeB) != noErr || sizeA != sizeB)
        return false;
    char bufferA[kCompareBlock];
    char bufferB[kCompareBlock];
    for (;;) {
        quint64 readA = 0;
        quint64 readB = 0;
        // Each read goes on from where the last one ended. Two equal forks of 2500 bytes give
        // 1024, 1024 and then 452 bytes with eofErr, and those 452 are still compared before the
        // loop ends.
        const OSErr errorA = FSReadFork(a.refNum(), fsFromMark, 0, kCompareBlock, bufferA, &readA);
        const OSErr errorB = FSReadFork(b.refNum(), fsFromMark, 0, kCompareBlock, bufferB, &readB);
        if ((errorA != noErr && errorA != eofErr) || (errorB != noErr && errorB != eofErr))
            return false;
        // A read here is never short but at the end, so the counts tell.
        if ((errorA == eofErr) != (errorB == eofErr) || readA != readB || std::memcmp(bufferA, bufferB, readA) != 0)
            return false;
        if (errorA == eofErr)
            return true;
    }
}

bool tnIsContentsOfFile(const FSRef *first, const FSRef *second)
{
    return tnIsFork(first, second, true) && tnIsFork(first, second, false);
}

bool tnPathHasEqualContentsWithPath(const QString &path, const QString &otherPath)
{
    FSRef first;
    FSRef second;
    if (!QFPathGetFSRef(path, &first, false) || !QFPathGetFSRef(otherPath, &second, false))
        return false;
    return tnIsContentsOfFile(&first, &second);
}

std::optional<qint32> tnChecksumOfPath(const QString &path)
{
    // Only a regular file has data to sum; a FIFO would never end.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    QFile file;
    // Until this succeeds the descriptor must be closed by hand; afterwards the QFile closes it on
    // every return.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    struct stat info {};
    // Asks the open descriptor, not the path, so the item checked is the one read even if the path
    // is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    quint32 sum = 0;
    QByteArray block(kChecksumBlock, Qt::Uninitialized);
    qint64 filled = 0;
    for (;;) {
        // Blocks are summed whole: a short read is topped up first.
        const qint64 read = file.read(block.data() + filled, kChecksumBlock - filled);
        if (read < 0)
            return std::nullopt;
        filled += read;
        // A read of 0 is the end and adds what is left: a file of 1048579 bytes is summed as
        // 1048576 and then 3.
        if (read == 0 || filled == kChecksumBlock) {
            sum = TNCoreUtils::tnChecksumAdd(sum, QByteArrayView(block.constData(), filled));
            if (read == 0)
                break;
            filled = 0;
        }
    }
    return TNCoreUtils::tnChecksumOfSum(sum);
}

} // namespace TNUtils
