/*
 * Checks where an extended attribute ends up on Linux and that it can be listed, read, replaced
 * and removed from there. Ordinary attributes live in the kernel's "user." namespace; Finder
 * information and resource forks that cannot go there move to an AppleDouble companion named "._"
 * plus the item's name. The tests write through the platform functions and then look for the raw
 * attribute or the companion, so they see which home was used as well as whether the value came
 * back. A fork must have one home at a time, since a leftover copy could hide the newer one.
 */
#include "platform/files/ExtendedAttributes.h"

#include "platform/files/AppleDouble.h"
#include "platform/files/tests/ScratchFolder.h"
#include "platform/files/tests/ScratchMount.h"

#include "platform/files/tests/QtPrinters.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <linux/limits.h>
#include <sys/xattr.h>

namespace {

using platform::FinalLink;

QByteArray bytes(const QString &path)
{
    return QFile::encodeName(path);
}

// Follows a final link, and records a failed listing without stopping the test.
QList<QByteArray> namesOf(const QString &path)
{
    QList<QByteArray> names;
    EXPECT_EQ(platform::listExtendedAttributes(bytes(path), FinalLink::Follow, names), 0);
    return names;
}

// Returns 0 or an errno value directly, not -1 with errno set, so results can be compared with
// constants such as ENODATA.
int readAttribute(const QString &path, const char *name, QByteArray &value)
{
    return platform::readExtendedAttribute(bytes(path), FinalLink::Follow, name, value);
}

int writeAttribute(const QString &path, const char *name, const QByteArray &value)
{
    return platform::writeExtendedAttribute(bytes(path), FinalLink::Follow, name, value);
}

// Asks the kernel directly and takes the full Linux name, "user." included. A size of 0 fetches
// just the length, so an attribute with an empty value still counts as present. This is how the
// tests tell a real attribute from one kept in the companion.
bool hasRawAttribute(const QString &path, const char *linuxName)
{
    return ::getxattr(bytes(path).constData(), linuxName, nullptr, 0) >= 0;
}

// The term i / 251 keeps the data from repeating every 256 bytes: byte 0 is 0, but byte 256 is
// 1792 + 1, which is 1 in eight bits. A block that was lost, doubled or moved therefore shows in
// the comparison.
QByteArray patterned(qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char(i * 7 + i / 251);
    return data;
}

class ExtendedAttributesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_scratch.isValid()); }
    ScratchFolder m_scratch;
};

TEST_F(ExtendedAttributesTest, MacNamesAreTheUserNamespaceOneToOne)
{
    const QString file = m_scratch.makeFile("file");
    ASSERT_EQ(writeAttribute(file, "com.quillfen.frestle", "dictionary"), 0);
    ASSERT_EQ(writeAttribute(file, "com.apple.FinderInfo", QByteArray(32, '\1')), 0);
    ASSERT_EQ(writeAttribute(file, "empty", QByteArray()), 0);
    EXPECT_TRUE(hasRawAttribute(file, "user.com.quillfen.frestle"));
    EXPECT_TRUE(hasRawAttribute(file, "user.com.apple.FinderInfo"));
    // Setting a trusted attribute takes privileges, so EPERM is accepted. Where it does succeed,
    // the listing below must leave the name out, as it is outside the user namespace.
    ASSERT_EQ(::setxattr(bytes(file).constData(), "trusted.not.ours", "x", 1, 0) == 0 || errno == EPERM, true);

    QList<QByteArray> names = namesOf(file);
    // The kernel promises no order for attribute names, so they are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (QList<QByteArray> {"com.apple.FinderInfo", "com.quillfen.frestle", "empty"}));
    QByteArray value;
    ASSERT_EQ(readAttribute(file, "empty", value), 0);
    EXPECT_TRUE(value.isEmpty()) << "a zero-length value is there, and empty";
    // A missing name gives ENODATA for reading and removing alike, which sets it apart from an
    // attribute that is there but empty.
    EXPECT_EQ(readAttribute(file, "missing", value), ENODATA);
    EXPECT_EQ(platform::removeExtendedAttribute(bytes(file), FinalLink::Follow, "missing"), ENODATA);
    EXPECT_EQ(writeAttribute(file, "", "x"), EINVAL);

    // The platform's own names are neither read nor written from outside.
    EXPECT_EQ(writeAttribute(file, "org.frestle.platform.CreationDate", "1"), EPERM);
    // Reading a reserved name gives the same answer as a missing one, while writing it is refused
    // openly with EPERM.
    EXPECT_EQ(readAttribute(file, "org.frestle.platform.CreationDate", value), ENODATA);
}

TEST_F(ExtendedAttributesTest, ANameOfTheLongestLengthIsListedReadAndWritten)
{
    // The kernel takes "user." and a name of 250 bytes, 255 in all; one byte
    // more is too long for it and for us.
    const QString file = m_scratch.makeFile("file");
    const QByteArray longest(XATTR_NAME_MAX - 5, 'n');
    // Set through the kernel and not through our own writer, so that listing and reading are
    // tested at the limit on their own.
    ASSERT_EQ(::setxattr(bytes(file).constData(), ("user." + longest).constData(), "raw", 3, 0), 0);
    EXPECT_EQ(namesOf(file), QList<QByteArray>{longest});
    QByteArray value;
    ASSERT_EQ(readAttribute(file, longest.constData(), value), 0);
    EXPECT_EQ(value, "raw");
    EXPECT_EQ(writeAttribute(file, longest.constData(), "written"), 0);
    ASSERT_EQ(readAttribute(file, longest.constData(), value), 0);
    EXPECT_EQ(value, "written");
    EXPECT_EQ(platform::removeExtendedAttribute(bytes(file), FinalLink::Follow, longest), 0);
    EXPECT_EQ(namesOf(file), QList<QByteArray>{});

    // 251 bytes, 256 with the prefix. Both reading and writing report EINVAL, as for an empty
    // name.
    const QByteArray tooLong = longest + 'n';
    EXPECT_EQ(writeAttribute(file, tooLong.constData(), "x"), EINVAL);
    EXPECT_EQ(readAttribute(file, tooLong.constData(), value), EINVAL);
}

TEST_F(ExtendedAttributesTest, AResourceForkTooLargeForAnAttributeGoesToTheAppleDoubleCompanion)
{
    const QString file = m_scratch.makeFile("document.txt");
    const QString companion = m_scratch.path("._document.txt");
    // Beyond 64 KiB no Linux file system takes it in one attribute.
    const QByteArray large = patterned(100 * 1024);
    ASSERT_EQ(writeAttribute(file, "com.apple.ResourceFork", large), 0);
    EXPECT_FALSE(hasRawAttribute(file, "user.com.apple.ResourceFork"));
    ASSERT_TRUE(QFileInfo::exists(companion));
    QByteArray value;
    ASSERT_EQ(readAttribute(file, "com.apple.ResourceFork", value), 0);
    EXPECT_EQ(value, large);
    EXPECT_EQ(namesOf(file), (QList<QByteArray> {"com.apple.ResourceFork"})) << "listed once";

    // The companion is decoded from its raw bytes, so the check does not rely on readAttribute
    // finding the fork by the same path it was written to.
    QFile raw(companion);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const std::optional<platform::AppleDouble> decoded = platform::decodeAppleDouble(raw.readAll());
    ASSERT_TRUE(decoded.has_value()) << "the companion is AppleDouble";
    EXPECT_EQ(decoded->resourceFork(), large);

    // A small fork fits the attribute again, and the companion goes.
    ASSERT_EQ(writeAttribute(file, "com.apple.ResourceFork", "small"), 0);
    EXPECT_TRUE(hasRawAttribute(file, "user.com.apple.ResourceFork"));
    EXPECT_FALSE(QFileInfo::exists(companion)) << "one home only: a stale fork would come back";
    ASSERT_EQ(readAttribute(file, "com.apple.ResourceFork", value), 0);
    EXPECT_EQ(value, QByteArray("small"));

    // And back to the companion: the older attribute must not hide the new fork.
    ASSERT_EQ(writeAttribute(file, "com.apple.ResourceFork", large), 0);
    EXPECT_FALSE(hasRawAttribute(file, "user.com.apple.ResourceFork"));
    ASSERT_EQ(readAttribute(file, "com.apple.ResourceFork", value), 0);
    EXPECT_EQ(value, large);
    // The fork was all the companion held, so removing it removes the file too.
    ASSERT_EQ(platform::removeExtendedAttribute(bytes(file), FinalLink::Follow, "com.apple.ResourceFork"), 0);
    EXPECT_FALSE(QFileInfo::exists(companion));
    EXPECT_TRUE(namesOf(file).isEmpty());
}

TEST_F(ExtendedAttributesTest, TheCompanionTellsNoMoreThanItsItemAndIsNeverSomeoneElsesFile)
{
    const QString file = m_scratch.makeFile("secret");
    ASSERT_EQ(::chmod(bytes(file).constData(), 0600), 0);
    // 70000 bytes is just beyond the 65536 an attribute can take, so the fork has to go to a
    // companion. That file must have the item's 0600, or others could read the fork of a private
    // file.
    ASSERT_EQ(writeAttribute(file, "com.apple.ResourceFork", patterned(70000)), 0);
    struct stat info {};
    ASSERT_EQ(::stat(bytes(m_scratch.path("._secret")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600);

    // A "._name" of the user's own that is no AppleDouble file stays untouched.
    const QString other = m_scratch.makeFile("notes");
    const QString mine = m_scratch.makeFile("._notes", "my own bytes");
    // The existing file cannot be decoded as AppleDouble, so the write fails with EEXIST instead
    // of replacing it.
    EXPECT_EQ(writeAttribute(other, "com.apple.ResourceFork", patterned(70000)), EEXIST);
    QFile kept(mine);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("my own bytes"));
}

TEST_F(ExtendedAttributesTest, ALinkIsFollowedUnlessTheLinkItselfIsAsked)
{
    const QString target = m_scratch.makeFile("target");
    const QString link = m_scratch.makeLink("link", "target");
    // Written through the link, the attribute lands on the target. Asking the link itself
    // afterwards finds nothing.
    ASSERT_EQ(writeAttribute(link, "through.link", "x"), 0);
    EXPECT_TRUE(hasRawAttribute(target, "user.through.link"));
    QByteArray value;
    EXPECT_EQ(platform::readExtendedAttribute(bytes(link), FinalLink::DoNotFollow, "through.link", value), ENODATA);
    // Linux keeps no user attributes on links; the Finder information goes to
    // the link's companion.
    EXPECT_NE(platform::writeExtendedAttribute(bytes(link), FinalLink::DoNotFollow, "other", "x"), 0);
    ASSERT_EQ(platform::writeExtendedAttribute(bytes(link), FinalLink::DoNotFollow, "com.apple.FinderInfo", QByteArray(32, '\2')), 0);
    EXPECT_TRUE(QFileInfo::exists(m_scratch.path("._link")));
    ASSERT_EQ(platform::readExtendedAttribute(bytes(link), FinalLink::DoNotFollow, "com.apple.FinderInfo", value), 0);
    EXPECT_EQ(value, QByteArray(32, '\2'));
}

TEST_F(ExtendedAttributesTest, OnAFileSystemWithoutAttributesTheFinderInformationAndForkLiveBeside)
{
    ScratchMount ramfs(ScratchMount::Kind::Ramfs);
    if (!ramfs.isMounted())
        GTEST_SKIP() << ramfs.skipReason().toStdString();
    const QString file = ramfs.path("file");
    QFile(file).open(QIODevice::WriteOnly);
    // The companion takes Finder information and the resource fork but no other names, so this one
    // has no home and the error reaches the caller.
    EXPECT_EQ(writeAttribute(file, "com.quillfen.frestle", "x"), ENOTSUP);
    ASSERT_EQ(writeAttribute(file, "com.apple.FinderInfo", QByteArray(32, '\3')), 0);
    ASSERT_EQ(writeAttribute(file, "com.apple.ResourceFork", "fork"), 0);
    EXPECT_TRUE(QFileInfo::exists(ramfs.path("._file")));
    EXPECT_EQ(namesOf(file), (QList<QByteArray> {"com.apple.FinderInfo", "com.apple.ResourceFork"}));
    // Removing one of the two must leave the other in the companion; the file goes when the second
    // is removed.
    ASSERT_EQ(platform::removeExtendedAttribute(bytes(file), FinalLink::Follow, "com.apple.FinderInfo"), 0);
    EXPECT_EQ(namesOf(file), (QList<QByteArray> {"com.apple.ResourceFork"}));
    ASSERT_EQ(platform::removeExtendedAttribute(bytes(file), FinalLink::Follow, "com.apple.ResourceFork"), 0);
    EXPECT_FALSE(QFileInfo::exists(ramfs.path("._file"))) << "an empty companion goes";
}

} // namespace
