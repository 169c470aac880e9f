/*
 * Checks the search for an item that has left its recorded path. Each test notes the identity of a
 * new file, moves the file, and then searches from the old path by that identity. The bounds say
 * how many ancestor folders to climb and how many entries to look at, and a search that runs out
 * of either reports nothing found.
 */
#include "platform/files/ItemLocator.h"

#include "platform/files/tests/ScratchFolder.h"

#include "platform/files/tests/QtPrinters.h"

#include <gtest/gtest.h>

#include <fcntl.h>

namespace {

using platform::FileIdentity;
using platform::locateItem;
using platform::SearchBounds;

class ItemLocatorTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_scratch.isValid()); }

    // The identity of a new file, which the test then moves.
    FileIdentity makeItem(const QString &relative)
    {
        const QString path = m_scratch.makeFile(relative);
        EXPECT_FALSE(path.isEmpty()) << relative.toStdString();
        const auto status =
            platform::statusOfItem(AT_FDCWD, QFile::encodeName(path).constData(), platform::FinalLink::DoNotFollow);
        EXPECT_TRUE(status.has_value());
        return status ? status->identity : FileIdentity {};
    }

    // Turns both outcomes into a string, so one comparison covers the path found and the failure
    // to find it.
    QString located(const QString &recorded, const FileIdentity &identity, const SearchBounds &bounds)
    {
        const auto found = locateItem(QFile::encodeName(m_scratch.path(recorded)), identity, bounds);
        return found ? QFile::decodeName(found->path) : QStringLiteral("<not found>");
    }

    ScratchFolder m_scratch;
};

TEST_F(ItemLocatorTest, SearchClimbsOnlyAsManyFoldersAsItsBounds)
{
    // Level 1 searches a/b/c, level 2 a/b, level 3 a, and level 4 the working folder, which is the
    // first to contain x.
    const struct {
        const char *destination;
        int levelsNeeded;
    } cases[] = {
        {"a/b/c/renamed", 1}, // in the old parent folder
        {"a/b/sibling/moved", 2},
        {"a/other/deeper/still/moved", 3},
        {"x/moved", 4}, // beside the outermost folder searched by default
    };
    for (const auto &c : cases) {
        // The recorded path is free again in every round because the previous item was moved away;
        // makeFile refuses a name that exists.
        const QString recorded = QStringLiteral("a/b/c/item");
        const FileIdentity identity = makeItem(recorded);
        const QString destination = QString::fromUtf8(c.destination);
        ASSERT_TRUE(m_scratch.move(recorded, destination));
        for (int levels = 1; levels <= 4; ++levels) {
            const QString expected = levels >= c.levelsNeeded ? m_scratch.path(destination) : QStringLiteral("<not found>");
            EXPECT_EQ(located(recorded, identity, {levels, 50000}), expected) << c.destination << ", levels " << levels;
        }
        EXPECT_EQ(located(recorded, identity, {}) != u"<not found>", c.levelsNeeded <= SearchBounds().ancestorLevels)
            << c.destination;
    }
}

TEST_F(ItemLocatorTest, SearchStopsAfterItsEntryBudget)
{
    for (int i = 0; i < 200; ++i)
        ASSERT_FALSE(m_scratch.makeFile(QStringLiteral("p/file %1").arg(i)).isEmpty());
    const FileIdentity identity = makeItem("p/item");
    ASSERT_TRUE(m_scratch.move("p/item", "p/sub/item"));

    // The old parent holds 201 entries (200 files and "sub"); "sub" holds the item.
    EXPECT_EQ(located("p/item", identity, {3, 201}), "<not found>");
    // Entry 202 is the item itself. The budget of 201 fails for certain only if the old parent is
    // read to its end before "sub" is entered.
    EXPECT_EQ(located("p/item", identity, {3, 202}), m_scratch.path("p/sub/item"));
}

TEST_F(ItemLocatorTest, SearchNeverFollowsSymbolicLinks)
{
    const FileIdentity identity = makeItem("a/p/item");
    ASSERT_FALSE(m_scratch.makeFolder("b/hidden").isEmpty());
    ASSERT_FALSE(m_scratch.makeLink("a/p/to hidden", "../../b/hidden").isEmpty());
    // A link to its own folder, which a search that followed links would enter again and again.
    ASSERT_FALSE(m_scratch.makeLink("a/p/loop", ".").isEmpty());
    ASSERT_TRUE(m_scratch.move("a/p/item", "b/hidden/item"));

    // Through "to hidden" the old parent would lead to the item.
    EXPECT_EQ(located("a/p/item", identity, {1, 50000}), "<not found>");
    // Three levels reach the working folder, from which b/hidden is found as a real folder, so the
    // path has no link in it.
    EXPECT_EQ(located("a/p/item", identity, {3, 50000}), m_scratch.path("b/hidden/item"));
}

} // namespace
