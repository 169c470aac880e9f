// The file operations that go through the Finder, on a private desktop with
// its Finder: a move reported by the Finder (and one it refuses, with
// nothing lost), the update event, and information windows, whose result
// says whether the Finder opened them.
#include "helpers/TNUtils/FinderFileOperations.h"

#include "desktop/contract/FinderControlEvents.h"
#include "desktop/contract/FinderInspectionEvents.h"
#include "desktop/testing/PrivateDesktopTest.h"
#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/AESend.h"
#include "platform/appleevents/DescriptorValues.h"

#include "platform/files/tests/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using desktop::testing::DesktopFinder;

QString makeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!QDir().mkpath(QFileInfo(path).path()) || !file.open(QIODevice::NewOnly) || file.write(content) != content.size())
        return {};
    return path;
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool existsAsItself(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

class FinderFileOperations : public desktop::testing::PrivateDesktopTest
{
protected:
    FinderFileOperations() : PrivateDesktopTest(DesktopFinder::Started) {}

    QString documents() const { return QFileInfo(home()).canonicalFilePath() + QStringLiteral("/Documents"); }

    // The items whose information windows are open, front to back.
    QStringList informationWindows()
    {
        AppleEvent reply;
        if (AESendMessage(desktop::contract::standInEvent(finderPSN(), desktop::contract::kInformationWindowsEventID),
                          reply, kAEWaitReply, kAEDefaultTimeout) != noErr)
            return {QStringLiteral("<no answer>")};
        const std::optional<AEDesc> list = platform::entryOf(reply, keyDirectObject);
        qsizetype count = 0;
        if (!list || AECountItems(*list, count) != noErr)
            return {QStringLiteral("<no list>")};
        QStringList items;
        for (qsizetype index = 1; index <= count; ++index) {
            AEDesc record;
            AEGetNthDesc(*list, index, nullptr, record);
            const auto information = desktop::contract::itemInformationOfRecord(record);
            items.append(information ? information->path : QStringLiteral("<unreadable>"));
        }
        return items;
    }
};

TEST_F(FinderFileOperations, TheFinderMovesAnItemAndRefusesAClashWithoutLoss)
{
    const QString item = makeFile(documents() + QStringLiteral("/a \"quoted\" name.txt"), "moved");
    const QString folder = documents() + QStringLiteral("/Folder");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_FALSE(item.isEmpty());

    EXPECT_EQ(TNUtils::tnMoveToFolder(item, folder + QStringLiteral("/")), folder + QStringLiteral("/a \"quoted\" name.txt"));
    EXPECT_FALSE(existsAsItself(item));
    EXPECT_EQ(contentOf(folder + QStringLiteral("/a \"quoted\" name.txt")), "moved");

    // An item of that name there already: the Finder refuses, both stay.
    const QString second = makeFile(item, "second");
    ASSERT_FALSE(second.isEmpty());
    EXPECT_EQ(TNUtils::tnMoveToFolder(second, folder), std::nullopt);
    EXPECT_EQ(contentOf(second), "second");
    EXPECT_EQ(contentOf(folder + QStringLiteral("/a \"quoted\" name.txt")), "moved");

    EXPECT_EQ(TNUtils::tnMoveToFolder(documents() + QStringLiteral("/absent"), folder), std::nullopt);
    EXPECT_EQ(TNUtils::tnMoveToFolder(second, documents() + QStringLiteral("/absent")), std::nullopt);
    EXPECT_EQ(contentOf(second), "second");
}

TEST_F(FinderFileOperations, TheUpdateEventGoesOutForAnExistingItemOnly)
{
    const QString item = makeFile(documents() + QStringLiteral("/updated"), "x");
    EXPECT_TRUE(TNUtils::tnUpdatePathInFinder(item));
    EXPECT_FALSE(TNUtils::tnUpdatePathInFinder(documents() + QStringLiteral("/absent")));
    EXPECT_FALSE(TNUtils::tnUpdatePathInFinder(FSRef{}));
}

TEST_F(FinderFileOperations, InformationWindowsOpenForExistingPathsOnly)
{
    // Only the null object and missing paths: nothing runs.
    EXPECT_FALSE(TNUtils::tnShowFinderInfo({QVariant(), documents() + QStringLiteral("/absent"), 7}));
    EXPECT_EQ(informationWindows(), QStringList{});

    const QString first = makeFile(documents() + QStringLiteral("/first"), "1");
    const QString second = makeFile(documents() + QStringLiteral("/it's \"second\""), "2");
    EXPECT_TRUE(TNUtils::tnShowFinderInfo({QVariant(), first, documents() + QStringLiteral("/absent"), second}));
    QStringList windows = informationWindows();
    windows.sort();
    QStringList expected{first, second};
    expected.sort();
    EXPECT_EQ(windows, expected);
}

} // namespace
