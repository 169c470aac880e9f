// The helpers that speak to the desktop's applications, on a private desktop
// with its Finder: the Trash script with hostile paths (and the info files
// that bring the items back), reveal and open through the workspace, and the
// system's two shortcut scripts run through the engine and through
// `desktop osascript`.
#include "helpers/TNAppUtils/FinderRevealAndOpen.h"
#include "helpers/TNCoreUtils/ScriptExecution.h"
#include "helpers/TNUtils/FinderFileOperations.h"
#include "helpers/TNUtils/RemovalAndTrash.h"

#include "desktop/contract/FinderControlEvents.h"
#include "desktop/contract/ScriptingSpecifiers.h"
#include "desktop/testing/PrivateDesktopTest.h"
#include "desktop/tests/DesktopProgram.h"
#include "desktop/tests/ScriptReplies.h"
#include "platform/appkit/WindowSnapshots.h"
#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/ScriptingRegistry.h"
#include "platform/bus/DesktopBus.h"
#include "platform/files/Trash.h"
#include "platform/processes/ProcessLookup.h"
#include "platform/testing/TestEvents.h"

#include "platform/files/tests/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using desktop::testing::DesktopFinder;

bool existsAsItself(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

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

// The system's own sources of its two shortcuts.
const QString kAccountsSource = QStringLiteral(
    "tell application \"System Preferences\"\nactivate\nset current pane to pane \"Accounts\"\nend tell");
const QString kLogOutSource = QStringLiteral("tell application \"System Events\" to log out");

class FinderScripts : public desktop::testing::PrivateDesktopTest
{
protected:
    FinderScripts() : PrivateDesktopTest(DesktopFinder::Started) {}

    QString documents() const { return QFileInfo(home()).canonicalFilePath() + QStringLiteral("/Documents"); }
    QString trashFiles() const { return QFileInfo(home()).canonicalFilePath() + QStringLiteral("/.local/share/Trash/files"); }

    QStringList windowTargets()
    {
        QStringList targets;
        AppleEvent reply;
        if (AESendMessage(desktop::contract::standInEvent(finderPSN(), desktop::contract::kListWindowsEventID), reply,
                          kAEWaitReply, kAEDefaultTimeout) != noErr)
            return {QStringLiteral("<no answer>")};
        const std::optional<AEDesc> list = platform::entryOf(reply, keyDirectObject);
        qsizetype count = 0;
        if (!list || AECountItems(*list, count) != noErr)
            return {QStringLiteral("<no list>")};
        for (qsizetype index = 1; index <= count; ++index) {
            AEDesc record;
            AEGetNthDesc(*list, index, nullptr, record);
            const std::optional<desktop::contract::ListedWindow> window = desktop::contract::listedWindowOfRecord(record);
            targets.append(window ? window->properties.target : QStringLiteral("<unreadable>"));
        }
        return targets;
    }

    std::optional<QString> currentPane(const ProcessSerialNumber &preferences)
    {
        const ScriptReply reply =
            sendScriptEvent(preferences, kAECoreSuite, kAEGetData,
                            {{keyDirectObject, desktop::contract::applicationPropertySpecifier(pCurrentPane)}});
        return reply.result ? desktop::contract::paneNameOf(*reply.result) : std::nullopt;
    }
};

TEST_F(FinderScripts, HostilePathsGoToTheTrashAndTheirInfoFilesBringThemBack)
{
    const QStringList names = {
        QStringLiteral("a \"quoted\" name.txt"), QStringLiteral("back\\slash\\"), QStringLiteral("it's"),
        QStringLiteral("line\nbreak"),           QStringLiteral("carriage\rreturn"), QStringLiteral("co:lon"),
        QStringLiteral("Ünïcödé 日本 😀"),        QStringLiteral("%@ %s $(echo no)"),
    };
    for (const QString &name : names) {
        const QString original = makeFile(documents() + u'/' + name, name.toUtf8());
        ASSERT_FALSE(original.isEmpty()) << name.toStdString();

        const std::optional<QString> trashed = TNUtils::tnMoveToTrash(original);
        ASSERT_TRUE(trashed) << name.toStdString();
        EXPECT_EQ(*trashed, trashFiles() + u'/' + name);
        EXPECT_FALSE(existsAsItself(original)) << name.toStdString();
        EXPECT_EQ(contentOf(*trashed), name.toUtf8());

        const platform::TrashOutcome back = platform::putBackFromTrash(*trashed);
        ASSERT_EQ(back.path, original) << back.error.toStdString();
        EXPECT_EQ(contentOf(original), name.toUtf8());
    }
}

TEST_F(FinderScripts, AClashInTheTrashGetsAFreshNameAndAMissingItemIsNil)
{
    const QString first = makeFile(documents() + QStringLiteral("/report.txt"), "first");
    ASSERT_FALSE(first.isEmpty());
    const std::optional<QString> firstTrashed = TNUtils::tnMoveToTrash(first);
    ASSERT_TRUE(firstTrashed);
    const QString second = makeFile(documents() + QStringLiteral("/./report.txt"), "second");
    ASSERT_FALSE(second.isEmpty());
    // The path is standardised before it goes into the script.
    const std::optional<QString> secondTrashed = TNUtils::tnMoveToTrash(documents() + QStringLiteral("/../Documents/report.txt"));
    ASSERT_TRUE(secondTrashed);
    EXPECT_NE(*secondTrashed, *firstTrashed);
    EXPECT_EQ(contentOf(*firstTrashed), "first");
    EXPECT_EQ(contentOf(*secondTrashed), "second");

    EXPECT_EQ(TNUtils::tnMoveToTrash(documents() + QStringLiteral("/report.txt")), std::nullopt);
    EXPECT_EQ(TNUtils::tnMoveToTrash(QStringLiteral("relative/report.txt")), std::nullopt);
}

TEST_F(FinderScripts, ALinkToAFolderIsTrashedAndMovedAsItselfAndAnsweredByItsOwnPath)
{
    const QString target = documents() + QStringLiteral("/Target");
    ASSERT_FALSE(makeFile(target + QStringLiteral("/inside"), "inside").isEmpty());
    const QString link = documents() + QStringLiteral("/Link");
    ASSERT_TRUE(QFile::link(target, link));

    // The answer names the link: with a "/" after it, it would name the
    // folder the link leads to.
    const std::optional<QString> trashed = TNUtils::tnMoveToTrash(link);
    EXPECT_EQ(trashed, trashFiles() + QStringLiteral("/Link"));
    EXPECT_TRUE(QFileInfo(trashFiles() + QStringLiteral("/Link")).isSymLink());
    EXPECT_EQ(contentOf(target + QStringLiteral("/inside")), "inside");

    const QString folder = documents() + QStringLiteral("/Folder");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_EQ(TNUtils::tnMoveToFolder(link, folder), folder + QStringLiteral("/Link"));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/Link")).isSymLink());
    EXPECT_FALSE(existsAsItself(link));
}

TEST_F(FinderScripts, AFileURLNamesThisComputersFileWithOrWithoutLocalhost)
{
    const QString present = makeFile(documents() + QStringLiteral("/present"), "here");
    const QString folder = documents() + QStringLiteral("/Open Me");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_FALSE(present.isEmpty());
    const auto withHost = [](const QString &host, const QString &path) {
        QUrl url = QUrl::fromLocalFile(path);
        url.setHost(host);
        return url;
    };

    // Another computer's file is none of this one's: nothing opens.
    EXPECT_FALSE(TNAppUtils::tnRevealItemsInFinder({withHost(QStringLiteral("elsewhere.invalid"), present)}));
    EXPECT_FALSE(TNAppUtils::tnOpenItemsWithFinder({withHost(QStringLiteral("elsewhere.invalid"), folder)}));
    EXPECT_EQ(windowTargets(), QStringList{});

    EXPECT_TRUE(TNAppUtils::tnOpenItemsWithFinder({withHost(QStringLiteral("localhost"), folder)}));
    EXPECT_EQ(windowTargets(), QStringList{folder});
    EXPECT_TRUE(TNAppUtils::tnRevealItemsInFinder({withHost(QStringLiteral("LocalHost"), present)}));
    EXPECT_EQ(windowTargets(), (QStringList{documents(), folder}));
}

TEST_F(FinderScripts, RevealSelectsAnItemOrOpensTheNearestVisibleFolderOfAMissingOne)
{
    const QString present = makeFile(documents() + QStringLiteral("/present"), "here");
    ASSERT_FALSE(present.isEmpty());
    ASSERT_TRUE(QDir().mkpath(documents() + QStringLiteral("/.secret")));
    ASSERT_TRUE(QDir().mkpath(documents() + QStringLiteral("/Listed")));
    ASSERT_FALSE(makeFile(documents() + QStringLiteral("/.hidden"), "Listed\n").isEmpty());

    // A missing file in a visible folder: the folder opens.
    EXPECT_TRUE(TNAppUtils::QFAPathRevealInFinder(documents() + QStringLiteral("/gone/deeper/absent.txt")));
    EXPECT_EQ(windowTargets(), QStringList{documents()});

    // Its nearest existing folder is invisible (by its name, or listed in
    // its folder's .hidden): no window, even though Documents is visible.
    EXPECT_FALSE(TNAppUtils::QFAPathRevealInFinder(documents() + QStringLiteral("/.secret/absent")));
    EXPECT_FALSE(TNAppUtils::QFAPathRevealInFinder(documents() + QStringLiteral("/Listed/absent")));
    EXPECT_FALSE(TNAppUtils::QFAPathRevealInFinder(QStringLiteral("relative/absent")));
    EXPECT_EQ(windowTargets(), QStringList{documents()});

    // A sequence: nulls, foreign URLs and other objects skipped; one missing
    // path (the home has no Desktop folder: the home opens), one present
    // file (selected in its folder's window, which comes to the front).
    EXPECT_FALSE(TNAppUtils::tnRevealItemsInFinder({QVariant(), QUrl(QStringLiteral("https://example.org/x")), 7}));
    EXPECT_TRUE(TNAppUtils::tnRevealItemsInFinder(
        {QString(QFileInfo(home()).canonicalFilePath() + QStringLiteral("/Desktop/absent")), QUrl::fromLocalFile(present)}));
    EXPECT_EQ(windowTargets(), (QStringList{documents(), QFileInfo(home()).canonicalFilePath()}));
}

TEST_F(FinderScripts, OpenGoesThroughTheFinderForWhatExists)
{
    const QString folder = documents() + QStringLiteral("/Open Me");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_FALSE(TNAppUtils::tnOpenItemWithFinder(documents() + QStringLiteral("/absent")));
    EXPECT_FALSE(TNAppUtils::tnOpenItemsWithFinder({QVariant(), documents() + QStringLiteral("/absent")}));
    EXPECT_TRUE(TNAppUtils::tnOpenItemsWithFinder({documents() + QStringLiteral("/absent"), QString(folder + QStringLiteral("/."))}));
    EXPECT_EQ(windowTargets(), QStringList{folder});
}

TEST_F(FinderScripts, TheAccountsPaneScriptRunsThroughTheEngineAndDesktopOsascript)
{
    std::optional<QString> error;
    TNCoreUtils::tnExecuteAsAppleScript(kAccountsSource, &error);
    EXPECT_EQ(error, std::nullopt) << error.value_or(QString()).toStdString();
    std::optional<ProcessSerialNumber> preferences =
        platform::firstApplicationWithBundleIdentifier(QStringLiteral("com.apple.systempreferences"));
    ASSERT_TRUE(preferences);
    EXPECT_EQ(currentPane(*preferences), QStringLiteral("Accounts"));

    // The same source as a user gives it to desktop osascript, once the
    // application has gone.
    ASSERT_EQ(sendScriptEvent(*preferences, kCoreEventClass, kAEQuitApplication).error, noErr);
    ASSERT_TRUE(waitUntil([] {
        return !platform::firstApplicationWithBundleIdentifier(QStringLiteral("com.apple.systempreferences"));
    }));
    QStringList arguments{QStringLiteral("osascript")};
    for (const QString &line : kAccountsSource.split(u'\n'))
        arguments << QStringLiteral("-e") << line;
    const ProgramRun run = runDesktop(arguments);
    EXPECT_EQ(run.status, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.toStdString();
    preferences = platform::firstApplicationWithBundleIdentifier(QStringLiteral("com.apple.systempreferences"));
    ASSERT_TRUE(preferences);
    EXPECT_EQ(currentPane(*preferences), QStringLiteral("Accounts"));
}

TEST_F(FinderScripts, TheLogOutScriptQuitsEveryApplicationOfTheDesktop)
{
    ASSERT_TRUE(launch(QStringLiteral("com.apple.systempreferences")));
    ASSERT_GE(platform::testing::processWalk().size(), 2);
    const ProgramRun run = runDesktop({QStringLiteral("osascript"), QStringLiteral("-e"), kLogOutSource});
    EXPECT_EQ(run.status, 0) << run.errors.toStdString();
    EXPECT_TRUE(waitUntil([] { return platform::testing::processWalk().isEmpty(); }, std::chrono::seconds(20)));
    // A test's desktop has no leader: the bus stays for the test to end.
    EXPECT_TRUE(platform::desktopBus().isConnected());

    // Through the engine in this process as Frestle Manager runs it.
    ASSERT_TRUE(startFinder());
    std::optional<QString> error;
    TNCoreUtils::tnExecuteAsAppleScript(kLogOutSource, &error);
    EXPECT_EQ(error, std::nullopt) << error.value_or(QString()).toStdString();
    EXPECT_TRUE(waitUntil([] { return platform::testing::processWalk().isEmpty(); }, std::chrono::seconds(20)));
}

} // namespace
