/*
 * Checks which type is reported for a path, using one real item of each kind in a scratch folder
 * plus a device node of the system. Each case is then put to the symbolic link query too, which
 * has to agree with the type.
 */
#include "helpers/TNCoreUtils/FileTypes.h"

#include "platform/files/tests/ScratchFolder.h"

#include "platform/files/tests/QtPrinters.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace {

using namespace TNCoreUtils;

// Binding creates the socket's entry in the file system, and the entry stays after the descriptor
// is closed.
bool makeSocket(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // Equal size is refused as well, so that a zero byte from the initialisation above still ends
    // the path.
    if (encoded.size() >= qsizetype(sizeof address.sun_path))
        return false;
    std::copy(encoded.begin(), encoded.end(), address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound;
}

TEST(FileTypes, TypeIsTheItemsOwnAndLinksAreNotFollowed)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.isValid());
    ASSERT_FALSE(scratch.makeFile("file").isEmpty());
    ASSERT_FALSE(scratch.makeFolder("folder").isEmpty());
    ASSERT_FALSE(scratch.makeLink("file link", "file").isEmpty());
    ASSERT_FALSE(scratch.makeLink("folder link", "folder").isEmpty());
    ASSERT_FALSE(scratch.makeLink("dangling", "missing").isEmpty());
    ASSERT_EQ(::mkfifo(QFile::encodeName(scratch.path("fifo")).constData(), 0600), 0);
    ASSERT_TRUE(makeSocket(scratch.path("socket")));

    // A fifo exists but has no type of its own, so it gives Unknown, while a path that leads to
    // nothing gives nullopt.
    const struct {
        QString path;
        std::optional<NSFileType> type;
    } cases[] = {
        {scratch.path("file"), NSFileType::Regular},
        {scratch.path("folder"), NSFileType::Directory},
        {scratch.path("file link"), NSFileType::SymbolicLink},
        {scratch.path("folder link"), NSFileType::SymbolicLink},
        {scratch.path("dangling"), NSFileType::SymbolicLink},
        {scratch.path("folder link/"), NSFileType::Directory}, // a trailing separator resolves the link
        {scratch.path("fifo"), NSFileType::Unknown},
        {scratch.path("socket"), NSFileType::Socket},
        {QStringLiteral("/dev/null"), NSFileType::CharacterSpecial},
        {scratch.path("missing"), std::nullopt},
        {scratch.path("file/below a file"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(QFCPathGetFileType(c.path), c.type) << c.path.toStdString();
        // An empty optional never equals a value, so false is expected for missing items.
        EXPECT_EQ(QFCPathIsSymbolicLink(c.path), c.type == NSFileType::SymbolicLink) << c.path.toStdString();
    }
}

} // namespace
