/*
 * Reads forks and custom icons of real files in a scratch folder, and checks decoding of icon
 * families in memory. A path becomes an FSRef, the FSRef opens a fork, and reads then share the
 * mark kept for that open fork. For icons, an encoded family is first written into a resource fork
 * attribute and the Finder flags are set afterwards, since the lookup consults both. The icon
 * found is then taken through family and suite down to its single elements.
 */
#include "platform/files/Forks.h"

#include "platform/files/CatalogInfo.h"
#include "platform/files/ExtendedAttributes.h"
#include "platform/files/FileManagerErrors.h"
#include "platform/files/IconServices.h"
#include "platform/files/ResourceFork.h"
#include "platform/files/tests/ScratchFolder.h"

#include "platform/files/tests/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// A failed lookup is recorded with EXPECT, because ASSERT cannot be used in a function that
// returns a value; the caller then goes on with whatever the reference holds. A symbolic link at
// the end of the path is referred to itself, not its target.
FSRef referenceTo(const QString &path)
{
    FSRef ref;
    EXPECT_EQ(FSPathMakeRefWithOptions(path, kFSPathMakeRefDoNotFollowLeafSymlink, ref), noErr) << path.toStdString();
    return ref;
}

// Hands back the result of the open unchecked, so that tests can also expect a refusal, as they do
// for folders. The fork names come from the API, and the fork is opened for reading.
OSErr openFork(const FSRef &ref, bool data, FSIORefNum &fork)
{
    HFSUniStr255 name;
    if (data)
        FSGetDataForkName(name);
    else
        FSGetResourceForkName(name);
    return FSOpenFork(ref, name.length, name.unicode, fsRdPerm, fork);
}

// Writes just the Finder info part of the catalog record. The ASSERT leaves this helper alone: a
// failure is recorded, but the calling test carries on.
void setFlags(const QString &path, quint16 flags)
{
    FSCatalogInfo info;
    platform::setFinderFlags(info, flags);
    ASSERT_EQ(platform::writeCatalogInfo(QFile::encodeName(path), kFSCatInfoFinderInfo, info), noErr);
}

// Builds a resource fork with the icon family as its sole resource, under the custom icon's id,
// and stores it as an extended attribute of the holder. For a folder's icon the holder is the icon
// file inside the folder, not the folder.
void setCustomIcon(const QString &holder, const QByteArray &family)
{
    const std::optional<QByteArray> fork =
        platform::encodeResourceFork({{kIconFamilyType, kCustomIconResource, {}, 0, family}});
    ASSERT_TRUE(fork.has_value());
    ASSERT_EQ(platform::writeExtendedAttribute(QFile::encodeName(holder), platform::FinalLink::Follow,
                  platform::kResourceForkAttributeName, *fork), 0);
}

class ForksAndIconsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_scratch.isValid()); }
    ScratchFolder m_scratch;
};

TEST_F(ForksAndIconsTest, ReadsStartWhereAskedAndStopOnlyAtTheEnd)
{
    const FSRef ref = referenceTo(m_scratch.makeFile("file", "0123456789"));
    FSIORefNum fork = 0;
    ASSERT_EQ(openFork(ref, true, fork), noErr);
    qint64 size = 0;
    ASSERT_EQ(FSGetForkSize(fork, size), noErr);
    EXPECT_EQ(size, 10);
    // The steps depend on their order, as each read moves the mark that the next may start from.
    // The first reads 2 to 4 and leaves the mark at 5, the second reads 5 and 6, the third skips 7
    // and reads 8 and 9, so the fourth starts at the end and gets nothing. From the end, -3 means
    // position 7, where 3 of the 5 bytes asked for remain.
    const struct {
        quint16 mode;
        qint64 offset;
        quint64 count;
        OSErr result;
        const char *read;
    } steps[] = {
        {fsFromStart, 2, 3, noErr, "234"},
        {fsAtMark, 99, 2, noErr, "56"}, // the offset does not count at the mark
        {fsFromMark, 1, 2, noErr, "89"},
        {fsFromMark, 0, 4, eofErr, ""},
        {fsFromLEOF, -3, 5, eofErr, "789"},
        {fsFromStart, 0, 10, noErr, "0123456789"},
    };
    for (const auto &step : steps) {
        char buffer[16] = {};
        quint64 read = 0;
        EXPECT_EQ(FSReadFork(fork, step.mode, step.offset, step.count, buffer, &read), step.result) << step.read;
        // Comparing by the reported count checks the short reads too: eofErr still delivers the
        // bytes that were there.
        EXPECT_EQ(QByteArray(buffer, qsizetype(read)), QByteArray(step.read));
    }
    char buffer[4];
    // A position before the start of the fork is an error of its own, not an end of file.
    EXPECT_EQ(FSReadFork(fork, fsFromStart, -1, 1, buffer, nullptr), posErr);
    ASSERT_EQ(FSCloseFork(fork), noErr);
    EXPECT_EQ(FSCloseFork(fork), rfNumErr);
    EXPECT_EQ(FSGetForkSize(fork, size), rfNumErr) << "a closed fork stays closed";
}

TEST_F(ForksAndIconsTest, EveryFileHasAResourceForkAndFoldersHaveNoForks)
{
    const FSRef plain = referenceTo(m_scratch.makeFile("plain"));
    FSIORefNum fork = 0;
    ASSERT_EQ(openFork(plain, false, fork), noErr);
    // Starts at -1 so that the 0 expected below must have been written by the call. A file without
    // the attribute has an empty resource fork, not a missing one.
    qint64 size = -1;
    ASSERT_EQ(FSGetForkSize(fork, size), noErr);
    EXPECT_EQ(size, 0);
    FSCloseFork(fork);

    const QString withFork = m_scratch.makeFile("with fork");
    ASSERT_EQ(platform::writeExtendedAttribute(QFile::encodeName(withFork), platform::FinalLink::Follow,
                  platform::kResourceForkAttributeName, "resources"), 0);
    ASSERT_EQ(openFork(referenceTo(withFork), false, fork), noErr);
    char buffer[32];
    quint64 read = 0;
    // Asks for 32 bytes of a 9-byte fork, so the whole content arrives together with eofErr.
    EXPECT_EQ(FSReadFork(fork, fsFromStart, 0, sizeof buffer, buffer, &read), eofErr);
    EXPECT_EQ(QByteArray(buffer, qsizetype(read)), QByteArray("resources"));
    FSCloseFork(fork);

    EXPECT_EQ(openFork(referenceTo(m_scratch.makeFolder("folder")), true, fork), notAFileErr);
    EXPECT_EQ(openFork(referenceTo(m_scratch.makeFolder("folder2")), false, fork), notAFileErr);
    const UniChar other[] = {u'x'};
    EXPECT_EQ(FSOpenFork(plain, 1, other, fsRdPerm, fork), errFSForkNotFound);
    EXPECT_EQ(FSOpenFork(plain, 0, nullptr, 3, fork), paramErr) << "reading only";
}

TEST_F(ForksAndIconsTest, ACustomIconComesFromTheResourceForkWhenTheFlagsSaySo)
{
    // Three elements, of which two are icons. The table of contents comes first, so the
    // enumeration below must skip it and keep the order of the rest.
    const QByteArray family = platform::encodeIconFamily({
        {fourCharCode("TOC "), QByteArray(16, '\0')},
        {fourCharCode("ic07"), QByteArray("png bytes")},
        {fourCharCode("il32"), QByteArray(12, '\x42')},
    });
    const QString file = m_scratch.makeFile("document");
    setCustomIcon(file, family);
    const QString folder = m_scratch.makeFolder("folder");
    // A folder cannot hold a fork here, so its icon sits in the fork of a file inside it whose
    // name is "Icon" and a carriage return. The data of that file stays empty.
    setCustomIcon(m_scratch.makeFile("folder/Icon\r", QByteArray()), family);

    // Without the custom-icon flag the icon is generic, whatever the fork holds.
    IconRef icon;
    qint16 label = -1;
    ASSERT_EQ(GetIconRefFromFileInfo(referenceTo(file), 0, nullptr, 0, nullptr, kIconServicesNormalUsageFlag, icon, &label), noErr);
    ASSERT_TRUE(icon);
    EXPECT_TRUE(icon->family.isEmpty());
    EXPECT_EQ(icon->genericIcon, kGenericDocumentIcon);
    EXPECT_EQ(label, 0);
    IconFamilyHandle handle;
    EXPECT_EQ(IconRefToIconFamily(icon, kSelectorAllAvailableData, handle), noSuchIconErr);

    for (const QString &item : {file, folder}) {
        // The label takes the bits above bit 0: 5 << 1 is 10, which must come back as 5 below.
        setFlags(item, kHasCustomIcon | (5 << 1));
        ASSERT_EQ(GetIconRefFromFileInfo(referenceTo(item), 0, nullptr, 0, nullptr, 0, icon, &label), noErr);
        EXPECT_EQ(icon->family, family) << item.toStdString();
        EXPECT_EQ(label, 5) << "the label is the colour bits";
        ASSERT_EQ(IconRefToIconFamily(icon, kSelectorAllAvailableData, handle), noErr);
        IconSuiteRef suite;
        ASSERT_EQ(IconFamilyToIconSuite(handle, kSelectorAllAvailableData, suite), noErr);
        QList<OSType> types;
        ASSERT_EQ(ForEachIconDo(suite, kSelectorAllAvailableData, [&](OSType type, Handle &) {
            types.append(type);
            return noErr;
        }), noErr);
        EXPECT_EQ(types, (QList<OSType> {fourCharCode("ic07"), fourCharCode("il32")})) << "icons only, not the table of contents";
        // An error from the callback becomes the result of the whole enumeration.
        EXPECT_EQ(ForEachIconDo(suite, kSelectorAllAvailableData, [](OSType, Handle &) { return OSErr(-1); }), -1);
        EXPECT_EQ(DisposeIconSuite(suite, true), noErr);
        EXPECT_EQ(ReleaseIconRef(icon), noErr);
        // The first release must leave the reference invalid, so a second one is refused. The
        // variable is then filled afresh for the next item.
        EXPECT_EQ(ReleaseIconRef(icon), invalidIconRefErr);
    }
}

TEST(IconFamily, DamagedFamiliesAreRefused)
{
    // The family has an 8-byte header, then one element with its own 8-byte header and 3 bytes of
    // data, 19 bytes in all. Byte 15 is the low byte of the element's length, here 11. Setting it
    // to 4 makes the element smaller than its header, and 100 takes it past the end; the extra "x"
    // makes the data longer than the length in the family header.
    const QByteArray good = platform::encodeIconFamily({{fourCharCode("ic08"), "abc"}});
    ASSERT_TRUE(platform::decodeIconFamily(good).has_value());
    QByteArray longer = good + "x";
    QByteArray shortElement = good;
    shortElement[15] = 4; // an element shorter than its own header
    QByteArray pastEnd = good;
    pastEnd[15] = 100;
    for (const QByteArray &bad : {QByteArray(), QByteArray("icns"), longer, shortElement, pastEnd, QByteArray("ICNS\0\0\0\x08", 8)})
        EXPECT_FALSE(platform::decodeIconFamily(bad).has_value()) << bad.toHex().toStdString();
    EXPECT_TRUE(platform::decodeIconFamily(QByteArray("icns\0\0\0\x08", 8))->empty()) << "an empty family";
}

} // namespace
