/*
 * Checks that dates, permissions, the lock, Finder information and folder counts survive the way
 * from FSCatalogInfo to a Linux file system and back. A typical test makes an item in a scratch
 * folder, turns its path into an FSRef, writes chosen fields with FSSetCatalogInfo and reads them
 * again through catalogOf. A bitmap tells both calls which fields of the structure count. Several
 * tests also ask stat or getxattr directly, so a mistake made alike in writing and reading still
 * shows. Parts that need a ramfs mount or the right to set the immutable attribute are skipped
 * where the process cannot have them.
 */
#include "platform/files/CatalogInfo.h"

#include "platform/files/ExtendedAttributes.h"
#include "platform/files/FileManagerErrors.h"
#include "platform/files/FileManagerFailure.h"
#include "platform/files/tests/ScratchFolder.h"
#include "platform/files/tests/ScratchMount.h"

#include "platform/files/tests/QtPrinters.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

// A link at the end of the path is referenced itself, which the lock test on a link depends on.
// EXPECT is used because ASSERT cannot return from a function with a value, so after a failure the
// test goes on with whatever the reference holds.
FSRef referenceTo(const QString &path)
{
    FSRef ref;
    EXPECT_EQ(FSPathMakeRefWithOptions(path, kFSPathMakeRefDoNotFollowLeafSymlink, ref), noErr) << path.toStdString();
    return ref;
}

// Fields outside the bitmap keep what a new FSCatalogInfo starts with, so a caller should compare
// just the fields it asked for.
FSCatalogInfo catalogOf(const FSRef &ref, FSCatalogInfoBitmap which)
{
    FSCatalogInfo info;
    EXPECT_EQ(FSGetCatalogInfo(ref, which, &info, nullptr, nullptr), noErr);
    return info;
}

// The result is rounded to 1/65536 s. Whole seconds and halves or quarters of a second are exact,
// which is why the tests that compare dates for equality use those.
UTCDateTime dateAt(qint64 unixSeconds, long nanoseconds = 0)
{
    const std::optional<UTCDateTime> date = platform::utcDateTimeOfTimespec({time_t(unixSeconds), nanoseconds});
    EXPECT_TRUE(date.has_value());
    return date.value_or(UTCDateTime {});
}

// Whether this process may set the immutable attribute on files here.
bool mayLock(const QString &path)
{
    // Found out by trying: the file is locked and then unlocked again. When the attempt fails, the
    // reason stays in fileManagerFailureReason, where the caller picks it up for its skip message.
    FSCatalogInfo info;
    info.nodeFlags = kFSNodeLockedMask;
    if (platform::writeCatalogInfo(QFile::encodeName(path), kFSCatInfoNodeFlags, info) != noErr)
        return false;
    // Unlocking has to work too, because an immutable file can be neither changed nor deleted, and
    // the scratch folder has to go afterwards.
    info.nodeFlags = 0;
    return platform::writeCatalogInfo(QFile::encodeName(path), kFSCatInfoNodeFlags, info) == noErr;
}

// GoogleTest builds a new fixture for each test, so each one gets a scratch folder of its own. A
// fatal failure in SetUp keeps the test body from running without a folder.
class CatalogInfoTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_scratch.isValid()); }
    ScratchFolder m_scratch;
};

TEST(CatalogDates, ConvertToAndFromTheSystemsTimes)
{
    // 2082844800 is the number of seconds from 1904 to 1970. The fraction counts 65536ths of a
    // second: 500 000 000 ns gives 0.5 * 65536 = 32768. 999 999 999 ns gives 65535.99993, which
    // rounds to 65536; that does not fit in 16 bits, so the second goes up by one and the fraction
    // becomes 0.
    const struct {
        qint64 seconds;
        long nanoseconds;
        quint64 seconds1904;
        quint16 fraction;
    } cases[] = {
        {0, 0, 2082844800, 0},
        {-2082844800, 0, 0, 0}, // the first moment of 1904
        {1700000000, 500'000'000, 2082844800ull + 1700000000, 32768},
        {1700000000, 999'999'999, 2082844800ull + 1700000001, 0}, // rounds up into the next second
        {1700000000, 15'259, 2082844800ull + 1700000000, 1}, // 1/65536 s is 15 258.8 ns
    };
    for (const auto &c : cases) {
        const std::optional<UTCDateTime> date = platform::utcDateTimeOfTimespec({time_t(c.seconds), c.nanoseconds});
        ASSERT_TRUE(date.has_value()) << c.seconds;
        // The seconds come in a high and a low part. The high one is widened before the shift,
        // since shifting a 32-bit integer by 32 places is undefined.
        EXPECT_EQ((quint64(date->highSeconds) << 32) | date->lowSeconds, c.seconds1904) << c.seconds;
        EXPECT_EQ(date->fraction, c.fraction) << c.seconds << " " << c.nanoseconds;
    }
    // One second before the start of 1904 the count would be negative, which the unsigned fields
    // cannot hold, so there is no value rather than a wrapped one.
    EXPECT_FALSE(platform::utcDateTimeOfTimespec({time_t(-2082844801), 0}).has_value()) << "before 1904";
    // Half a second is exactly 32768 of 65536 parts, so the nanoseconds come back unchanged. An
    // arbitrary count such as 15 259 would come back slightly off.
    const timespec back = platform::timespecOfUTCDateTime(dateAt(1700000000, 500'000'000));
    EXPECT_EQ(back.tv_sec, 1700000000);
    EXPECT_EQ(back.tv_nsec, 500'000'000);
    // 250 ms is 16384 parts of 65536, again exact, so the two QDateTime values can be compared for
    // equality.
    const QDateTime when = QDateTime(QDate(2024, 2, 29), QTime(12, 30, 15, 250), Qt::UTC);
    EXPECT_EQ(platform::dateTimeOfUTCDateTime(*platform::utcDateTimeOfDateTime(when)), when);
}

TEST_F(CatalogInfoTest, OnlyTheDatesAskedForChange)
{
    const QString file = m_scratch.makeFile("dated");
    const FSRef ref = referenceTo(file);
    // Three different dates, so that a field written to or read from the wrong place shows up as a
    // wrong value.
    FSCatalogInfo start;
    start.contentModDate = dateAt(1000000000);
    start.accessDate = dateAt(1100000000);
    start.createDate = dateAt(900000000);
    ASSERT_EQ(FSSetCatalogInfo(ref, kFSCatInfoContentMod | kFSCatInfoAccessDate | kFSCatInfoCreateDate, start), noErr)
        << platform::fileManagerFailureReason().toStdString();

    const struct {
        const char *name;
        FSCatalogInfoBitmap which;
    } cases[] = {
        {"modification", kFSCatInfoContentMod},
        {"access", kFSCatInfoAccessDate},
        {"creation", kFSCatInfoCreateDate},
    };
    constexpr FSCatalogInfoBitmap dates = kFSCatInfoContentMod | kFSCatInfoAccessDate | kFSCatInfoCreateDate;
    for (const auto &c : cases) {
        const FSCatalogInfo before = catalogOf(ref, dates);
        FSCatalogInfo change;
        // All three fields carry the new date while the bitmap names one. A writer that ignored
        // the bitmap would change the other two and fail below.
        change.contentModDate = change.accessDate = change.createDate = dateAt(1234567890, 250'000'000);
        ASSERT_EQ(FSSetCatalogInfo(ref, c.which, change), noErr) << c.name;
        const FSCatalogInfo after = catalogOf(ref, dates);
        EXPECT_EQ(after.contentModDate, c.which == kFSCatInfoContentMod ? change.contentModDate : before.contentModDate) << c.name;
        EXPECT_EQ(after.accessDate, c.which == kFSCatInfoAccessDate ? change.accessDate : before.accessDate) << c.name;
        EXPECT_EQ(after.createDate, c.which == kFSCatInfoCreateDate ? change.createDate : before.createDate) << c.name;
        // Back to the starting dates, so that the cases do not build on each other and the check
        // with stat after the loop knows what to expect.
        ASSERT_EQ(FSSetCatalogInfo(ref, dates, start), noErr);
    }
    // This looks past the File Manager at the inode itself. The creation date is left out because
    // struct stat has no field for it on Linux.
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &status), 0);
    EXPECT_EQ(status.st_mtim.tv_sec, 1000000000) << "the file's own modification time";
    EXPECT_EQ(status.st_atim.tv_sec, 1100000000) << "the file's own access time";
}

TEST_F(CatalogInfoTest, ACreationDateLinuxCannotSetIsKeptAndOneItHasNeedsNoKeeping)
{
    const QString file = m_scratch.makeFile("created");
    const FSRef ref = referenceTo(file);
    // Has to be read before anything is set: it is the date the file system itself gives, and the
    // end of the test puts it back.
    const FSCatalogInfo natural = catalogOf(ref, kFSCatInfoCreateDate);
    FSCatalogInfo earlier;
    earlier.createDate = dateAt(946684800); // 2000-01-01
    ASSERT_EQ(FSSetCatalogInfo(ref, kFSCatInfoCreateDate, earlier), noErr);
    EXPECT_EQ(catalogOf(ref, kFSCatInfoCreateDate).createDate, earlier.createDate);
    QByteArray kept;
    // The kept date is under a private name, so it takes readPrivateAttribute to see it;
    // listExtendedAttributes leaves it out, as checked further down.
    EXPECT_EQ(platform::readPrivateAttribute(QFile::encodeName(file), platform::FinalLink::DoNotFollow, "CreationDate", kept), 0);
    EXPECT_EQ(kept, QByteArray("946684800.000000000")) << "kept as text a person can read";

    QList<QByteArray> names;
    ASSERT_EQ(platform::listExtendedAttributes(QFile::encodeName(file), platform::FinalLink::Follow, names), 0);
    EXPECT_TRUE(names.isEmpty()) << "the platform's own attributes are never listed";

    // The date read at the start was rounded to 1/65536 s, so it can differ from the file system's
    // nanoseconds by some microseconds. It must still be recognised as the file's own date, or the
    // attribute would stay.
    ASSERT_EQ(FSSetCatalogInfo(ref, kFSCatInfoCreateDate, natural), noErr);
    EXPECT_EQ(catalogOf(ref, kFSCatInfoCreateDate).createDate, natural.createDate);
    EXPECT_NE(platform::readPrivateAttribute(QFile::encodeName(file), platform::FinalLink::DoNotFollow, "CreationDate", kept), 0)
        << "the file system's own date needs no attribute";
}

TEST_F(CatalogInfoTest, WhereNoAttributeCanKeepItACreationDateIsRefusedWithAReason)
{
    // A ramfs holds no user attributes, so a creation date other than the file's own has nowhere
    // to go. Mounting usually takes privileges, hence the skip.
    ScratchMount ramfs(ScratchMount::Kind::Ramfs);
    if (!ramfs.isMounted())
        GTEST_SKIP() << ramfs.skipReason().toStdString();
    // Opening for writing creates the empty file, and the temporary QFile closes it at the end of
    // the statement. The file has to exist before a reference to it can be made.
    QFile(ramfs.path("file")).open(QIODevice::WriteOnly);
    const FSRef ref = referenceTo(ramfs.path("file"));
    const FSCatalogInfo natural = catalogOf(ref, kFSCatInfoCreateDate);
    FSCatalogInfo earlier;
    earlier.createDate = dateAt(946684800);
    EXPECT_EQ(FSSetCatalogInfo(ref, kFSCatInfoCreateDate, earlier), errFSOperationNotSupported);
    EXPECT_FALSE(platform::fileManagerFailureReason().isEmpty());
    EXPECT_EQ(catalogOf(ref, kFSCatInfoCreateDate).createDate, natural.createDate) << "nothing changed";
    // Succeeds even here, because a date equal to the file's own needs no attribute to be stored.
    EXPECT_EQ(FSSetCatalogInfo(ref, kFSCatInfoCreateDate, natural), noErr) << "the date it has is no change";
}

TEST_F(CatalogInfoTest, PermissionsChangeOnlyTheBitsAsked)
{
    const QString file = m_scratch.makeFile("private");
    // Set with chmod because the mode a new file gets depends on the umask of the process.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0654), 0);
    const FSRef ref = referenceTo(file);
    // The mode read back holds the file type as well as the permission bits, hence the mask 07777
    // in the comparison and the S_ISREG check. The same value, type bits included, is later handed
    // to FSSetCatalogInfo.
    FSCatalogInfo info = catalogOf(ref, kFSCatInfoPermissions);
    EXPECT_EQ(info.permissions.mode & 07777, 0654);
    EXPECT_TRUE(S_ISREG(info.permissions.mode));
    // Takes away the owner's right to write: 0654 becomes 0454, while group and others keep 5 and
    // 4.
    info.permissions.mode &= ~0200;
    ASSERT_EQ(FSSetCatalogInfo(ref, kFSCatInfoPermissions, info), noErr);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0454);
}

TEST_F(CatalogInfoTest, TheLockIsTheImmutableAttributeWhereThatCanBeSet)
{
    const QString file = m_scratch.makeFile("locked");
    if (!mayLock(file))
        GTEST_SKIP() << "this process may not set the immutable attribute: "
                     << platform::fileManagerFailureReason().toStdString();
    const FSRef ref = referenceTo(file);
    FSCatalogInfo info;
    info.nodeFlags = kFSNodeLockedMask;
    ASSERT_EQ(FSSetCatalogInfo(ref, kFSCatInfoNodeFlags, info), noErr);
    EXPECT_TRUE(catalogOf(ref, kFSCatInfoNodeFlags).nodeFlags & kFSNodeLockedMask);
    // The immutable attribute stops even a privileged process from opening the file for writing,
    // so this holds when the tests run as root.
    QFile writer(file);
    EXPECT_FALSE(writer.open(QIODevice::Append)) << "a locked file takes no writes";

    FSCatalogInfo dates;
    dates.contentModDate = dateAt(1000000000);
    EXPECT_EQ(FSSetCatalogInfo(ref, kFSCatInfoContentMod, dates), fLckdErr) << "nor other changes";
    // Unlocking and changing in one call: the lock goes first.
    dates.nodeFlags = 0;
    // With the node flags in the bitmap and the lock bit clear, the call unlocks. Were the date
    // written first, it would fail with fLckdErr as it did above.
    ASSERT_EQ(FSSetCatalogInfo(ref, kFSCatInfoContentMod | kFSCatInfoNodeFlags, dates), noErr);
    EXPECT_FALSE(catalogOf(ref, kFSCatInfoNodeFlags).nodeFlags & kFSNodeLockedMask);
    EXPECT_EQ(catalogOf(ref, kFSCatInfoContentMod).contentModDate, dates.contentModDate);
    // Changing and locking in one call: the lock comes last.
    dates.nodeFlags = kFSNodeLockedMask;
    // A date other than the one already there, so that the check after the call proves it was
    // written before the lock closed the file.
    dates.contentModDate = dateAt(1100000000);
    ASSERT_EQ(FSSetCatalogInfo(ref, kFSCatInfoContentMod | kFSCatInfoNodeFlags, dates), noErr);
    EXPECT_EQ(catalogOf(ref, kFSCatInfoContentMod).contentModDate, dates.contentModDate);
    info.nodeFlags = 0;
    ASSERT_EQ(FSSetCatalogInfo(ref, kFSCatInfoNodeFlags, info), noErr) << "unlocked for the clean-up";
}

TEST_F(CatalogInfoTest, ALockThatCannotBeSetIsRefusedWithAReason)
{
    // The link's target exists, so the refusal below comes from the link itself and not from a
    // broken link.
    m_scratch.makeFile("target");
    const QString link = m_scratch.makeLink("link", "target");
    FSCatalogInfo info;
    info.nodeFlags = kFSNodeLockedMask;
    EXPECT_EQ(FSSetCatalogInfo(referenceTo(link), kFSCatInfoNodeFlags, info), errFSOperationNotSupported);
    EXPECT_FALSE(platform::fileManagerFailureReason().isEmpty());

    // The link is checked before this point, so that half of the test runs even where no ramfs can
    // be mounted.
    ScratchMount ramfs(ScratchMount::Kind::Ramfs);
    if (!ramfs.isMounted())
        GTEST_SKIP() << ramfs.skipReason().toStdString();
    QFile(ramfs.path("file")).open(QIODevice::WriteOnly);
    const OSErr error = FSSetCatalogInfo(referenceTo(ramfs.path("file")), kFSCatInfoNodeFlags, info);
    EXPECT_EQ(error, errFSOperationNotSupported) << "ramfs keeps no inode flags";
    // A refused lock must not be reported as set afterwards.
    EXPECT_FALSE(catalogOf(referenceTo(ramfs.path("file")), kFSCatInfoNodeFlags).nodeFlags & kFSNodeLockedMask);
}

TEST_F(CatalogInfoTest, FinderInformationIsTheAttributesThirtyTwoBytes)
{
    const QString file = m_scratch.makeFile("finder");
    const FSRef ref = referenceTo(file);
    FSCatalogInfo info = catalogOf(ref, kFSCatInfoFinderInfo | kFSCatInfoFinderXInfo);
    EXPECT_EQ(platform::finderFlagsOf(info), 0) << "zeros when there is none";
    // Copies eight bytes without the terminating zero, which would otherwise run into the flags at
    // offset 8.
    std::memcpy(info.finderInfo, "TEXTttxt", 8);
    platform::setFinderFlags(info, kHasCustomIcon | kIsInvisible);
    // The two halves are 16 bytes each, so the last byte of the extended half is byte 16 + 15 = 31
    // of the attribute.
    info.extFinderInfo[15] = 7;
    ASSERT_EQ(FSSetCatalogInfo(ref, kFSCatInfoFinderInfo | kFSCatInfoFinderXInfo, info), noErr);

    // Larger than the 32 bytes expected, so a value that is too long shows as a wrong size instead
    // of failing with ERANGE.
    char stored[64];
    const ssize_t size = ::getxattr(QFile::encodeName(file).constData(), "user.com.apple.FinderInfo", stored, sizeof stored);
    ASSERT_EQ(size, 32);
    EXPECT_EQ(QByteArray(stored, 8), QByteArray("TEXTttxt"));
    EXPECT_EQ(quint8(stored[8]), 0x44) << "flags big-endian: 0x4400";
    EXPECT_EQ(quint8(stored[9]), 0x00);
    EXPECT_EQ(stored[31], 7);

    // Half of it written leaves the other half.
    FSCatalogInfo extended;
    // The extended half is replaced as a whole: its first byte becomes 1 and its last, 7 until
    // now, becomes 0. The flags lie in the first half and must survive.
    extended.extFinderInfo[0] = 1;
    ASSERT_EQ(FSSetCatalogInfo(ref, kFSCatInfoFinderXInfo, extended), noErr);
    const FSCatalogInfo both = catalogOf(ref, kFSCatInfoFinderInfo | kFSCatInfoFinderXInfo);
    EXPECT_EQ(platform::finderFlagsOf(both), kHasCustomIcon | kIsInvisible);
    EXPECT_EQ(both.extFinderInfo[0], 1);
    EXPECT_EQ(both.extFinderInfo[15], 0);

    FSCatalogInfo zeros;
    // Writing zeros to both halves removes the attribute instead of storing 32 empty bytes, which
    // matches the zeros read when there is none.
    ASSERT_EQ(FSSetCatalogInfo(ref, kFSCatInfoFinderInfo | kFSCatInfoFinderXInfo, zeros), noErr);
    EXPECT_LT(::getxattr(QFile::encodeName(file).constData(), "user.com.apple.FinderInfo", stored, sizeof stored), 0)
        << "all zeros is no Finder information";
}

TEST_F(CatalogInfoTest, AFolderCountsItsItems)
{
    m_scratch.makeFile("folder/a");
    m_scratch.makeFile("folder/.hidden");
    m_scratch.makeFolder("folder/sub");
    m_scratch.makeFolder("empty");
    const QString file = m_scratch.makeFile("file");
    // The three are a, .hidden and sub: hidden items and folders count, but the "." and ".."
    // entries do not. A file gives 0 rather than an error.
    EXPECT_EQ(catalogOf(referenceTo(m_scratch.path("folder")), kFSCatInfoValence).valence, 3u);
    EXPECT_EQ(catalogOf(referenceTo(m_scratch.path("empty")), kFSCatInfoValence).valence, 0u);
    EXPECT_EQ(catalogOf(referenceTo(file), kFSCatInfoValence).valence, 0u);
    const FSCatalogInfo flags = catalogOf(referenceTo(m_scratch.path("folder")), kFSCatInfoNodeFlags);
    EXPECT_TRUE(flags.nodeFlags & kFSNodeIsDirectoryMask);
}

TEST_F(CatalogInfoTest, OnlySettableFieldsAreWritten)
{
    const FSRef ref = referenceTo(m_scratch.makeFile("file"));
    FSCatalogInfo info;
    // The item count and the volume can be read but not set, and asking for them is an error
    // rather than being passed over in silence.
    EXPECT_EQ(FSSetCatalogInfo(ref, kFSCatInfoValence, info), errFSBadInfoBitmap);
    EXPECT_EQ(FSSetCatalogInfo(ref, kFSCatInfoVolume, info), errFSBadInfoBitmap);
}

} // namespace
