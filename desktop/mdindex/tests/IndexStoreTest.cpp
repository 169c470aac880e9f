// The index on disk: what is written reads back the same, and anything
// damaged, cut short, made up or of another scope is no index.
#include "desktop/mdindex/IndexStore.h"

#include "platform/testing/HeapPeak.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

#include <csignal>
#include <cstring>

#include <sys/resource.h>

namespace {

using mdindex::EntryId;
using mdindex::FolderIndex;

platform::SearchScope scopeOf(std::vector<std::string> roots, std::unordered_set<std::string> mountPoints)
{
    platform::SearchScope scope;
    scope.roots = std::move(roots);
    scope.mountPoints = std::move(mountPoints);
    return scope;
}

// Every folder with what the file keeps of it.
std::map<std::string, std::pair<qint64, quint32>> contents(const FolderIndex &index)
{
    std::map<std::string, std::pair<qint64, quint32>> folders;
    for (EntryId id = 1; id < index.idLimit(); ++id) {
        if (index.isLive(id))
            folders[index.path(id)] = {index.entry(id).modified, index.entry(id).flags};
    }
    return folders;
}

class IndexStore : public ::testing::Test
{
protected:
    IndexStore() : m_scope(scopeOf({"/", "/data"}, {"/data", "/proc", "/mnt/remote"}))
    {
        const EntryId root = m_index.addRoot("/", 11);
        const EntryId data = m_index.addRoot("/data", 12);
        const EntryId home = m_index.addChild(root, "home", 13);
        m_index.addChild(root, "proc", 0, mdindex::MountPoint);
        m_index.addChild(root, "data", 0, mdindex::MountPoint);
        const EntryId apps = m_index.addChild(home, "Applications", 14);
        m_index.addChild(apps, "Frestle.app", 15);
        m_index.addChild(apps, "名前 with spaces", 16);
        m_index.addChild(data, "Frestle.app", 0);
        m_index.setWatch(home, 3); // watches are not kept
    }

    // The bytes with the check sum made right again, as a forger would.
    static QByteArray resummed(QByteArray bytes)
    {
        bytes.chop(8);
        quint64 sum = 0xcbf29ce484222325ULL;
        for (const char c : bytes) {
            sum ^= quint8(c);
            sum *= 0x100000001b3ULL;
        }
        for (int i = 0; i < 8; ++i)
            bytes.append(char(sum >> (8 * i)));
        return bytes;
    }

    FolderIndex m_index;
    platform::SearchScope m_scope;
};

TEST_F(IndexStore, WhatIsWrittenReadsBackTheSame)
{
    QString error;
    const std::optional<FolderIndex> read = mdindex::deserializeIndex(mdindex::serializeIndex(m_index, m_scope), m_scope, &error);
    ASSERT_TRUE(read) << error.toStdString();
    EXPECT_EQ(contents(*read), contents(m_index));
    for (EntryId id = 1; id < read->idLimit(); ++id) {
        if (read->isLive(id))
            EXPECT_EQ(read->entry(id).watch, mdindex::kNoWatch);
    }
}

TEST_F(IndexStore, ACutOrDamagedFileIsNoIndex)
{
    const QByteArray bytes = mdindex::serializeIndex(m_index, m_scope);
    QString error;
    for (qsizetype length = 0; length < bytes.size(); ++length)
        EXPECT_FALSE(mdindex::deserializeIndex(bytes.left(length), m_scope, &error)) << length;
    for (qsizetype at = 0; at < bytes.size(); ++at) {
        QByteArray damaged = bytes;
        damaged[at] = char(damaged[at] ^ 0x10);
        EXPECT_FALSE(mdindex::deserializeIndex(damaged, m_scope, &error)) << at;
    }
}

TEST_F(IndexStore, AFileOfAnotherScopeIsNoIndex)
{
    const QByteArray bytes = mdindex::serializeIndex(m_index, m_scope);
    QString error;
    for (const platform::SearchScope &other : {scopeOf({"/"}, m_scope.mountPoints), scopeOf(m_scope.roots, {"/data"})}) {
        EXPECT_FALSE(mdindex::deserializeIndex(bytes, other, &error));
        EXPECT_EQ(error, QStringLiteral("the index file is of another scope"));
    }
}

// Files whose sum is right but whose content no writer makes.
TEST_F(IndexStore, MadeUpContentIsRefused)
{
    FolderIndex plain;
    const EntryId root = plain.addRoot("/", 1);
    plain.addChild(root, "abc", 2);
    const platform::SearchScope scope = scopeOf({"/"}, {});
    const QByteArray bytes = mdindex::serializeIndex(plain, scope);
    // The second folder: parent number, name length, name "abc", time, flags.
    const qsizetype second = bytes.size() - 8 - (4 + 2 + 3 + 8 + 1);
    ASSERT_EQ(bytes.mid(second + 6, 3), QByteArray("abc"));
    struct Case {
        const char *what;
        qsizetype at;
        QByteArray replacement;
    };
    const Case cases[] = {
        {"a parent that comes later", second, QByteArray("\x02\0\0\0", 4)},
        {"a name with a slash", second + 6, "a/c"},
        {"a name that is a dot", second + 4, QByteArray("\x01\0.", 3)},
        {"unknown flags", second + 6 + 3 + 8, QByteArray("\x04", 1)},
        {"a negative time", second + 6 + 3 + 7, QByteArray("\x80", 1)},
        {"more folders than there are", 8 + 4 + 4 + 4 + 1 + 4, QByteArray("\xff\xff\0\0", 4)},
    };
    QString error;
    ASSERT_TRUE(mdindex::deserializeIndex(resummed(bytes), scope, &error)) << error.toStdString();
    for (const Case &c : cases) {
        QByteArray forged = bytes;
        forged.replace(c.at, c.replacement.size(), c.replacement);
        if (QByteArrayView(c.what) == "a name that is a dot")
            forged.remove(second + 4 + 3, 2); // the name is one byte now
        EXPECT_FALSE(mdindex::deserializeIndex(resummed(forged), scope, &error)) << c.what;
    }
    // The same child twice.
    FolderIndex twice;
    const EntryId twiceRoot = twice.addRoot("/", 1);
    twice.addChild(twiceRoot, "abc", 2);
    twice.addChild(twiceRoot, "abd", 2);
    QByteArray forged = mdindex::serializeIndex(twice, scope);
    char &last = forged[forged.size() - 8 - 1 - 8 - 1]; // the last name's last letter
    last = last == 'c' ? 'd' : 'c';
    EXPECT_FALSE(mdindex::deserializeIndex(resummed(forged), scope, &error));
    EXPECT_EQ(error, QStringLiteral("the index file is malformed"));
}

// A file whose sum is right and whose count claims every folder its bytes
// could hold, though they are zeros after a few real folders (a sparse file
// costs its maker nothing): reading it holds no more than its own size.
TEST_F(IndexStore, AFileThatClaimsMoreThanItHoldsCostsNoMoreThanItsBytes)
{
    FolderIndex few;
    const EntryId root = few.addRoot("/", 1);
    for (int i = 0; i < 10; ++i)
        few.addChild(root, "folder " + std::to_string(i), 2);
    const platform::SearchScope scope = scopeOf({"/"}, {});
    const QByteArray real = mdindex::serializeIndex(few, scope);
    const qsizetype countAt = 8 + 4 + 4 + 4 + 1 + 4; // magic, version, the root, no mount points
    const qsizetype firstFolder = countAt + 8;
    const qsizetype size = 16 << 20;
    struct Case {
        const char *what;
        qsizetype realBytes; // kept of the real file after the count
    };
    for (const Case &c : {Case{"zeros after the count", 0},
                          Case{"zeros after ten real folders", real.size() - 8 - firstFolder}}) {
        QByteArray forged = real.left(firstFolder + c.realBytes);
        forged.append(QByteArray(size - forged.size() - 8, '\0'));
        forged.append(8, '\0');
        const quint64 claimed = quint64(size - firstFolder - 8) / (4 + 2 + 8 + 1);
        for (int i = 0; i < 8; ++i)
            forged[countAt + i] = char(claimed >> (8 * i));
        forged = resummed(forged);
        QString error;
        std::optional<FolderIndex> read;
        const qsizetype held = platform::testing::peakHeapGrowth(
            [&] { read = mdindex::deserializeIndex(forged, scope, &error); });
        EXPECT_FALSE(read) << c.what;
        EXPECT_EQ(error, QStringLiteral("the index file is malformed")) << c.what;
        EXPECT_LT(held, forged.size()) << c.what;
    }
}

// A disk that takes no more bytes: the kernel refuses the write, here by the
// file size limit, which needs no small file system to be mounted and fails
// the write where a full disk does. The reason is kept, and nothing is left.
TEST_F(IndexStore, AWriteTheDiskRefusesKeepsItsReason)
{
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/folders.index");
    struct rlimit limit;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    const struct rlimit tight = {64, limit.rlim_max};
    ASSERT_LT(64, mdindex::serializeIndex(m_index, m_scope).size());
    const sighandler_t signalAction = ::signal(SIGXFSZ, SIG_IGN); // else the kernel ends the process
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    QString error;
    const bool saved = mdindex::saveIndex(m_index, m_scope, path, &error);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, signalAction);
    EXPECT_FALSE(saved);
    EXPECT_EQ(error, QStringLiteral("cannot write ") + path + QStringLiteral(": ") + QString::fromLocal8Bit(::strerror(EFBIG)));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList());
}

TEST_F(IndexStore, ASaveClearsWhatAKilledSaveLeftBehind)
{
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/folders.index");
    const QString stale = path + QStringLiteral(".AbCdEf");
    const QString fresh = path + QStringLiteral(".GhIjKl");
    for (const QString &left : {stale, fresh}) {
        QFile file(left);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QFile old(stale);
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    old.close();
    QString error;
    ASSERT_TRUE(mdindex::saveIndex(m_index, m_scope, path, &error)) << error.toStdString();
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_TRUE(QFile::exists(fresh)) << "another service may be writing it";
    EXPECT_TRUE(mdindex::loadIndex(path, m_scope, &error)) << error.toStdString();
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
}

} // namespace
