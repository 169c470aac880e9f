/*
 * Checks the checksum of bytes and of files, and the comparison of two files. Checksums of known
 * bytes are tested in memory first; the checksum of a file must then equal that of the same bytes
 * in memory. The comparison tests write pairs of real files into a scratch folder, and set
 * resource forks as extended attributes, since two files are equal only when both forks are.
 */
#include "helpers/TNCoreUtils/Checksums.h"
#include "helpers/TNUtils/ExtendedAttributes.h"
#include "helpers/TNUtils/FileContents.h"

#include "platform/files/tests/ScratchFolder.h"

#include "platform/files/tests/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using namespace TNUtils;

// Mixes the position with its block of 256, so that neighbouring blocks differ: byte 0 is 0 and
// byte 256 is 1. A plain multiple of the position would repeat every 256 bytes and hide a block
// that was read twice or skipped.
QByteArray patterned(qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char((i * 31) ^ (i >> 8));
    return data;
}

// The bytes are added as 16-bit little-endian words, the carries are folded back into the low
// half, and the result is inverted. 01 02 is the word 0x0201, whose inverse is 0xFDFE. FFFF and
// 0002 add up to 0x10001, which folds to 2 and inverts to 0xFFFD. A last odd byte counts as a word
// with a zero high half.
TEST(Checksums, TheFoldedSumOfLittleEndianWords)
{
    const struct {
        const char *what;
        // The short rows give their length, because a C string would end at its first zero byte.
        QByteArray data;
        qint32 checksum;
    } cases[] = {
        {"no bytes", QByteArray(), 0xFFFF},
        {"01 02", QByteArray("\x01\x02", 2), 0xFDFE},
        {"one byte", QByteArray("\x01", 1), 0xFFFE},
        {"a carry folds back in", QByteArray("\xFF\xFF\x02\x00", 4), 0xFFFD},
        // Beyond 2^31 the 32-bit sum wraps negative before it is folded.
        {"40 000 words of FFFF", QByteArray(80000, '\xFF'), 0x0001},
        {"70 000 words and an odd byte", QByteArray(140000, '\xFF') + '\x01', 0x0000},
    };
    // The 40 000 words add up to 0x9C3F63C0, negative as a signed number. Its high half shifts
    // down with the sign, so the first fold gives -1, the second -2, and the inverse is 1; an
    // unsigned sum would give 0.
    for (const auto &c : cases)
        EXPECT_EQ(TNCoreUtils::tnChecksum(c.data), c.checksum) << c.what;
}

TEST(Checksums, AFilesChecksumIsThatOfItsBytesWhateverItsSize)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.isValid());
    // Sizes around the block the file is read in.
    for (const qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(1023), qsizetype(1024 * 1024 - 1),
             qsizetype(1024 * 1024), qsizetype(1024 * 1024 + 1), qsizetype(3 * 1024 * 1024 + 7)}) {
        const QByteArray data = patterned(size);
        const QString file = scratch.makeFile(QStringLiteral("size-%1").arg(size), data);
        EXPECT_EQ(tnChecksumOfPath(file), TNCoreUtils::tnChecksum(data)) << size;
    }
    // No value is not the same as the value for no bytes: an empty file has the checksum 0xFFFF.
    EXPECT_FALSE(tnChecksumOfPath(scratch.path("missing")).has_value()) << "no data is no checksum";
    EXPECT_FALSE(tnChecksumOfPath(scratch.makeFolder("folder")).has_value());
}

// Gives each test a scratch folder of its own; the test body does not run when the folder could
// not be made.
class FileContentsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_scratch.isValid()); }
    QString file(const char *name, const QByteArray &data) { return m_scratch.makeFile(QString::fromUtf8(name), data); }
    ScratchFolder m_scratch;
};

TEST_F(FileContentsTest, DataForksAreComparedByteForByte)
{
    QByteArray lastDiffers = patterned(1024);
    // The very last byte of the file differs, which a comparison ending one byte early would miss.
    lastDiffers[1023] = char(lastDiffers[1023] + 1);
    QByteArray deepDiffers = patterned(5000);
    // Byte 4100 lies past the first 4096, so a comparison of only the first blocks would call the
    // files equal.
    deepDiffers[4100] = char(deepDiffers[4100] + 1);
    const struct {
        const char *what;
        QByteArray first;
        QByteArray second;
        bool equal;
    } cases[] = {
        {"two empty files", QByteArray(), QByteArray(), true},
        {"1024 equal bytes", patterned(1024), patterned(1024), true},
        {"1024 bytes but the last", patterned(1024), lastDiffers, false},
        {"several blocks, one byte apart", patterned(5000), deepDiffers, false},
        {"several equal blocks", patterned(5000), patterned(5000), true},
        {"one longer", patterned(10), patterned(11), false},
    };
    int n = 0;
    for (const auto &c : cases) {
        const QString first = m_scratch.makeFile(QStringLiteral("a%1").arg(n), c.first);
        // The number goes up only here, so both files of a pair carry the same one and no pair
        // meets the files of another.
        const QString second = m_scratch.makeFile(QStringLiteral("b%1").arg(n++), c.second);
        EXPECT_EQ(tnPathHasEqualContentsWithPath(first, second), c.equal) << c.what;
        // The answer must not depend on which file is the receiver.
        EXPECT_EQ(tnPathHasEqualContentsWithPath(second, first), c.equal) << c.what << ", the other way";
    }
}

// All the files have the same data fork, so the resource fork alone decides.
TEST_F(FileContentsTest, ResourceForksCountAndAnAbsentOneIsEmpty)
{
    const QString plain = file("plain", "same");
    const QString plainToo = file("plain too", "same");
    const QString forked = file("forked", "same");
    const QString forkedToo = file("forked too", "same");
    const QString forkedOther = file("forked other", "same");
    ASSERT_TRUE(tnSetExtendedAttributeData(forked, QByteArray("fork"), QStringLiteral("com.apple.ResourceFork")));
    ASSERT_TRUE(tnSetExtendedAttributeData(forkedToo, QByteArray("fork"), QStringLiteral("com.apple.ResourceFork")));
    // As long as the other forks, so that sizes alone cannot tell them apart.
    ASSERT_TRUE(tnSetExtendedAttributeData(forkedOther, QByteArray("FORK"), QStringLiteral("com.apple.ResourceFork")));
    const struct {
        QString first;
        QString second;
        bool equal;
    } cases[] = {
        {plain, plainToo, true},
        {forked, forkedToo, true},
        {forked, forkedOther, false},
        {plain, forked, false}, // no fork first: still compared, as an empty one
        {forked, plain, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tnPathHasEqualContentsWithPath(c.first, c.second), c.equal)
            << c.first.toStdString() << " vs " << c.second.toStdString();
}

TEST_F(FileContentsTest, WhatCannotBeOpenedEqualsNothing)
{
    const QString plain = file("plain", "bytes");
    const QString folder = m_scratch.makeFolder("folder");
    const QString otherFolder = m_scratch.makeFolder("other folder");
    // The missing file is tried on each side, since either one may be opened first.
    EXPECT_FALSE(tnPathHasEqualContentsWithPath(plain, m_scratch.path("missing")));
    EXPECT_FALSE(tnPathHasEqualContentsWithPath(m_scratch.path("missing"), plain));
    EXPECT_FALSE(tnPathHasEqualContentsWithPath(folder, otherFolder)) << "folders have no forks to be equal";
    EXPECT_FALSE(tnPathHasEqualContentsWithPath(folder, plain));
    FSRef ref;
    ASSERT_EQ(FSPathMakeRef(plain, ref), noErr);
    EXPECT_FALSE(tnIsFork(nullptr, &ref, true));
    EXPECT_FALSE(tnIsFork(&ref, nullptr, false));
    // The same reference on both sides is accepted, which shows that the refusals above come from
    // the null pointers and not from the reference.
    EXPECT_TRUE(tnIsContentsOfFile(&ref, &ref));
}

} // namespace
