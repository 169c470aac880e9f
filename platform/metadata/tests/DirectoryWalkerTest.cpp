#include "platform/metadata/DirectoryWalker.h"

#include "platform/metadata/NSMetadataItem.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <mutex>
#include <set>

#include <sys/resource.h>

namespace {

using platform::EntryMatcher;
using platform::SearchScope;

class DirectoryWalkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_root = QFile::encodeName(QDir::cleanPath(m_folder.path())).toStdString();
        const std::optional<NSPredicate> predicate = NSPredicate::predicateWithFormat(
            QStringLiteral("%K = 'Application' AND %K = 'Frestle.app'"), {kMDItemKind, kMDItemFSName});
        ASSERT_TRUE(predicate);
        m_matcher = *EntryMatcher::compile(*predicate).matcher;
    }

    std::string makeBundle(const std::string &relative)
    {
        EXPECT_TRUE(QDir().mkpath(QFile::decodeName(QByteArray::fromStdString(m_root + "/" + relative + "/Contents"))));
        return m_root + '/' + relative;
    }

    std::set<std::string> walk(const SearchScope &scope)
    {
        std::mutex mutex;
        std::set<std::string> found;
        platform::walkDirectories(scope, *m_matcher, {}, [&](std::string &&path, platform::ItemKind) {
            const std::lock_guard lock(mutex);
            EXPECT_TRUE(found.insert(path).second) << "found twice: " << path;
        });
        return found;
    }

    QTemporaryDir m_folder;
    std::string m_root;
    std::optional<EntryMatcher> m_matcher;
};

TEST_F(DirectoryWalkerTest, EntersNoOtherMountButWalksEachRoot)
{
    const std::string top = makeBundle("Frestle.app");
    makeBundle("disk/Frestle.app");
    const std::string other = makeBundle("other/Frestle.app");
    // "disk" and "other" stand for mounts of other file systems; "other" is
    // searched on its own as a root, "disk" is not searched at all.
    const SearchScope scope{{m_root, m_root + "/other"}, {m_root + "/disk", m_root + "/other"}};
    EXPECT_EQ(walk(scope), (std::set<std::string>{top, other}));
}

TEST_F(DirectoryWalkerTest, WideTreeBeyondTheDescriptorBudgetIsWalkedWhole)
{
    std::set<std::string> expected;
    for (int i = 0; i < 100; ++i)
        expected.insert(makeBundle("wide/" + std::to_string(i) + "/Frestle.app"));

    // With few descriptors to spare, most waiting folders must be opened by path.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    const std::set<std::string> found = walk(SearchScope{{m_root}, {}});
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(found, expected);
}

} // namespace
