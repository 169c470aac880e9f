#include "platform/metadata/DirectoryWalker.h"

#include "platform/metadata/NSMetadataItem.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <mutex>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using platform::EntryMatcher;
using platform::SearchScope;

class DirectoryWalkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_root = QFile::encodeName(QDir::cleanPath(m_folder.path())).toStdString();
    }

    static EntryMatcher matcherFor(const char *format)
    {
        const std::optional<NSPredicate> predicate =
            NSPredicate::predicateWithFormat(format, {});
        EXPECT_TRUE(predicate);
        return *EntryMatcher::compile(predicate.value_or(NSPredicate({}))).matcher;
    }

    std::string makeBundle(const std::string &relative)
    {
        EXPECT_TRUE(QDir().mkpath(QFile::decodeName(QByteArray::fromStdString(m_root + "/" + relative + "/Contents"))));
        return m_root + '/' + relative;
    }

    static std::set<std::string> walk(const SearchScope &scope,
                                      const EntryMatcher &matcher = matcherFor("kMDItemKind = 'Application' AND kMDItemFSName = 'Frestle.app'"))
    {
        std::mutex mutex;
        std::set<std::string> found;
        platform::walkDirectories(scope, matcher, {}, [&](std::string &&path, platform::ItemKind) {
            const std::lock_guard lock(mutex);
            EXPECT_TRUE(found.insert(path).second) << "found twice: " << path;
        });
        return found;
    }

    QTemporaryDir m_folder;
    std::string m_root;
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

TEST_F(DirectoryWalkerTest, FolderLargerThanOneReadIsReadToTheEnd)
{
    // Long names, so that the listing takes several reads of the walk's
    // buffer; no subfolders, so that skipping folders without any (which is
    // right only where nothing but folders can match) would skip this one.
    const std::string big = m_root + "/big";
    ASSERT_EQ(::mkdir(big.c_str(), 0755), 0);
    std::set<std::string> expected;
    for (int i = 0; i < 8000; ++i) {
        const std::string path = big + "/a-document-with-a-rather-long-name-" + std::to_string(i);
        const int file = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(file, 0);
        ::close(file);
        expected.insert(path);
    }
    EXPECT_EQ(walk(SearchScope{{m_root}, {}}, matcherFor("kMDItemKind = 'Document'")), expected);
}

} // namespace
