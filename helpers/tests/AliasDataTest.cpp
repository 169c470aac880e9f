/*
 * Tests alias data against real items in a scratch folder, and the copying between byte arrays and
 * handles. The alias tests take an item's data, then leave, move or delete the item and resolve
 * the data through both lookup functions, with and without the changed-alias result. The handle
 * tests need no files.
 */
#include "helpers/TNUtils/AliasData.h"
#include "helpers/TNUtils/Handles.h"

#include "platform/files/tests/ScratchFolder.h"

#include "platform/files/tests/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using namespace TNUtils;

// Preset in the out-parameter before a call, so that finding nullopt afterwards proves the call
// wrote it; a variable that began empty would pass even if never touched.
const std::optional<QByteArray> kUntouched = QByteArray("untouched");

class AliasDataTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_scratch.isValid()); }

    // Uses EXPECT because a fatal ASSERT works only in functions returning void. After a failure
    // the test goes on with an empty array.
    QByteArray aliasDataOf(const QString &path)
    {
        const std::optional<QByteArray> data = tnAliasDataOfPath(path);
        EXPECT_TRUE(data.has_value()) << path.toStdString();
        return data.value_or(QByteArray());
    }

    ScratchFolder m_scratch;
};

TEST_F(AliasDataTest, AliasDataLeadsBackToTheSamePathWhileTheItemStays)
{
    // The names hold quotes, a space, a non-ASCII letter given as its UTF-8 bytes, and a colon,
    // the separator of classic Mac paths; one item is a folder.
    const QString items[] = {
        m_scratch.makeFile("it's a \"caf\xC3\xA9\" report"),
        m_scratch.makeFolder("Applications/Frestle.app"),
        m_scratch.makeFile("colon:name"),
    };
    for (const QString &path : items) {
        ASSERT_FALSE(path.isEmpty());
        const QByteArray data = aliasDataOf(path);
        EXPECT_EQ(tnPathOfAliasData(data), path);
        std::optional<QByteArray> changed = kUntouched;
        EXPECT_EQ(tnPathOfAliasDataChangedAlias(data, &changed), path);
        // No changed alias is expected while the item is still where the data says.
        EXPECT_EQ(changed, std::nullopt);
    }
}

TEST_F(AliasDataTest, AliasDataOfALinkNamesItsTarget)
{
    const QString target = m_scratch.makeFolder("real/Frestle.app");
    const QString link = m_scratch.makeLink("Frestle link", "real/Frestle.app");
    ASSERT_FALSE(target.isEmpty() || link.isEmpty());
    const QByteArray data = aliasDataOf(link);
    // Comparing bytes also shows that two calls for the same item give identical data, which the
    // moved-item test relies on as well.
    EXPECT_EQ(data, aliasDataOf(target));
    EXPECT_EQ(tnPathOfAliasData(data), target);
}

TEST_F(AliasDataTest, NoAliasDataWithoutAnItemToName)
{
    ASSERT_FALSE(m_scratch.makeLink("dangling", "missing").isEmpty());
    // Four ways to have nothing to name: no item, a link whose target is missing, an empty path,
    // and the root folder.
    for (const QString &path : {m_scratch.path("missing"), m_scratch.path("dangling"), QString(), QStringLiteral("/")})
        EXPECT_EQ(tnAliasDataOfPath(path), std::nullopt) << path.toStdString();
}

TEST_F(AliasDataTest, MovedItemIsFoundAndTheChangedAliasNamesItsNewPlace)
{
    const QString original = m_scratch.makeFolder("Applications/Frestle.app");
    ASSERT_FALSE(original.isEmpty());
    const QByteArray data = aliasDataOf(original);
    // The item keeps its name but changes folder, so the path it had when the data was taken no
    // longer leads to it.
    ASSERT_TRUE(m_scratch.move("Applications/Frestle.app", "Utilities/Old/Frestle.app"));
    const QString moved = m_scratch.path("Utilities/Old/Frestle.app");

    EXPECT_EQ(tnPathOfAliasData(data), moved);
    std::optional<QByteArray> changed = kUntouched;
    EXPECT_EQ(tnPathOfAliasDataChangedAlias(data, &changed), moved);
    ASSERT_TRUE(changed.has_value());
    EXPECT_NE(*changed, data);
    EXPECT_EQ(*changed, aliasDataOf(moved));

    // Resolving the replacement must report no further change; otherwise a caller storing each
    // changed alias would never settle.
    std::optional<QByteArray> changedAgain = kUntouched;
    EXPECT_EQ(tnPathOfAliasDataChangedAlias(*changed, &changedAgain), moved);
    EXPECT_EQ(changedAgain, std::nullopt);
}

TEST_F(AliasDataTest, GoneOrMalformedAliasDataGivesNoPath)
{
    const QString file = m_scratch.makeFile("file");
    ASSERT_FALSE(file.isEmpty());
    const QByteArray data = aliasDataOf(file);
    // This second file stays on disk, so the damaged copies of its data below must fail because of
    // their bytes and not because the item is gone.
    const QByteArray other = aliasDataOf(m_scratch.makeFile("other"));
    ASSERT_TRUE(QFile::remove(file));

    // In order: intact data of the deleted file, no bytes, a mere four bytes, one byte too few,
    // one too many, and a changed first byte.
    const QByteArray cases[] = {data, QByteArray(), QByteArray("alis"), other.chopped(1), other + '\0',
        QByteArray(other).replace(0, 1, "A")};
    for (const QByteArray &bytes : cases) {
        EXPECT_EQ(tnPathOfAliasData(bytes), std::nullopt) << bytes.toHex().toStdString();
        std::optional<QByteArray> changed = kUntouched;
        EXPECT_EQ(tnPathOfAliasDataChangedAlias(bytes, &changed), std::nullopt);
        EXPECT_EQ(changed, std::nullopt);
    }
}

TEST(Handles, DataAndHandlesCopyEachOther)
{
    // The length is given because the bytes contain zeros: without it QByteArray would stop at the
    // first one and be empty.
    const QByteArray data("\0binary\xFF\0bytes", 14);
    const Handle handle = tnCreateHandle(data);
    ASSERT_TRUE(handle);
    EXPECT_EQ(GetHandleSize(handle), data.size());
    EXPECT_EQ(tnDataWithHandle(handle), data);

    const Handle copy = tnCreateHandle(tnDataWithHandle(handle).value_or(QByteArray()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(QByteArray(copy.data(), GetHandleSize(copy)), QByteArray(handle.data(), GetHandleSize(handle)));
    // Different addresses show that the second handle has a block of its own, not a share of the
    // first.
    EXPECT_NE(copy.data(), handle.data());
}

TEST(Handles, EmptyBlocksAndNullHandlesHaveNoCounterpart)
{
    // Both the null and the empty but non-null QByteArray are tried, since Qt tells them apart.
    EXPECT_FALSE(tnCreateHandle(QByteArray()));
    EXPECT_FALSE(tnCreateHandle(QByteArray("")));
    EXPECT_EQ(tnDataWithHandle(Handle()), std::nullopt);
    EXPECT_EQ(tnDataWithHandle(NewHandle(0)), std::nullopt);
}

} // namespace
