// Folders with names that break careless code (quotes, backslashes, line
// breaks, ":", a leading "-", 255 bytes, and random mixes of them), cloned
// by a click on Frestle in the Finder's toolbar, as a user does it through
// the desktop command: the copy shows exactly the same folder, and nothing
// else changes. A name that is not UTF-8 is refused in words.
#include "DesktopProgram.h"

#include "desktop/contract/FinderWindowEvents.h"
#include "desktop/contract/WindowProperties.h"
#include "desktop/testing/HostileNames.h"
#include "desktop/testing/PrivateDesktopTest.h"
#include "platform/appleevents/FinderRegistry.h"
#include "platform/files/FileManagerErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using desktop::testing::hostileNames;
using desktop::testing::tree;
const QString kFrestle = QStringLiteral(FRESTLE_APP);

class HostilePaths : public desktop::testing::PrivateDesktopTest
{
protected:
    HostilePaths() : PrivateDesktopTest(desktop::testing::DesktopFinder::Started) {}

    static QJsonArray windows()
    {
        const ProgramRun run = runDesktop({QStringLiteral("finder"), QStringLiteral("windows")});
        EXPECT_EQ(run.status, 0) << qPrintable(run.errors);
        return QJsonDocument::fromJson(run.output.toUtf8()).array();
    }
};

TEST_F(HostilePaths, ClonedFoldersAreExactlyTheFoldersShown)
{
    const QString folders = home() + QStringLiteral("/names");
    ASSERT_TRUE(QDir().mkpath(folders));
    const QStringList names = hostileNames();
    for (const QString &name : names) {
        ASSERT_LE(name.toUtf8().size(), 255) << qPrintable(name);
        // Joined by hand: QDir takes a name that starts with ":" for a resource.
        ASSERT_TRUE(QDir().mkdir(folders + u'/' + name)) << qPrintable(name);
    }
    ASSERT_EQ(QDir(folders).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).size(), names.size());
    ASSERT_EQ(runDesktop({QStringLiteral("finder"), QStringLiteral("toolbar"), QStringLiteral("add"), kFrestle}).status, 0);
    const QStringList before = tree(folders);

    int expected = 0;
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString folder = folders + u'/' + name;
        const ProgramRun open = runDesktop({QStringLiteral("finder"), QStringLiteral("open"), folder});
        ASSERT_EQ(open.status, 0) << qPrintable(open.errors);
        const ProgramRun click = runDesktop({QStringLiteral("finder"), QStringLiteral("click"), QStringLiteral("Frestle")});
        ASSERT_EQ(click.status, 0) << qPrintable(click.errors);
        expected += 2;
        const ProgramRun wait = runDesktop({QStringLiteral("finder"), QStringLiteral("wait"), QStringLiteral("--windows"),
                                            QString::number(expected)});
        ASSERT_EQ(wait.status, 0) << qPrintable(wait.errors);
        const QJsonArray shown = windows();
        ASSERT_EQ(shown.size(), expected);
        EXPECT_EQ(shown[0].toObject()[QStringLiteral("target")].toString(), folder) << "the copy";
        EXPECT_EQ(shown[1].toObject()[QStringLiteral("target")].toString(), folder) << "the window copied";
    }
    EXPECT_EQ(tree(folders), before) << "a name was taken for a path elsewhere";
}

// Given relative to the working folder, a name that looks like an option
// follows "--", and one that starts with ":" (which Qt would take for one of
// its resources) needs nothing special.
TEST_F(HostilePaths, RelativeNamesReachTheirFolders)
{
    for (const QString &name : {QStringLiteral("-looks like an option"), QStringLiteral(":looks like a resource")}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(QDir().mkdir(home() + u'/' + name));
        QProcess open;
        open.setWorkingDirectory(home());
        open.start(QStringLiteral(FRESTLE_DESKTOP_PROGRAM),
                   {QStringLiteral("finder"), QStringLiteral("open"), QStringLiteral("--"), name});
        ASSERT_TRUE(open.waitForFinished(30'000));
        EXPECT_EQ(open.exitCode(), 0) << open.readAllStandardError().constData();
        const QJsonArray shown = windows();
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown[0].toObject()[QStringLiteral("target")].toString(), home() + u'/' + name);
    }
}

// The desktop names files by text, as the Mac does; a name whose bytes are
// not UTF-8 has no text, so the desktop says so instead of failing to find
// the folder, and the Finder answers a name it cannot have (bdNamErr) rather
// than "no such folder".
TEST_F(HostilePaths, ANameThatIsNotUtf8IsRefusedInWords)
{
    const QByteArray folder = QFile::encodeName(home()) + "/bad \xFF\xFE name";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    // No text names it, so the temporary home could not remove it either.
    const auto remove = qScopeGuard([&folder] { ::rmdir(folder.constData()); });
    ASSERT_EQ(runDesktop({QStringLiteral("finder"), QStringLiteral("open"), home()}).status, 0);
    const QJsonArray before = windows();

    // The shell hands the bytes over as they are.
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exec \"$0\" finder open \"$(printf '%s/bad \\377\\376 name' \"$1\")\""),
                                            QStringLiteral(FRESTLE_DESKTOP_PROGRAM), home()});
    ASSERT_TRUE(shell.waitForFinished(30'000));
    EXPECT_EQ(shell.exitCode(), 2);
    EXPECT_EQ(QString::fromUtf8(shell.readAllStandardError()),
              QStringLiteral("desktop: argument 3, \"%1/bad \\xFF\\xFE name\", is not valid UTF-8; the desktop takes "
                             "its arguments as text (a file whose name is not UTF-8 needs a new name first)\n")
                  .arg(home()));
    EXPECT_TRUE(shell.readAllStandardOutput().isEmpty());

    const QByteArray url = "file://" + QFile::encodeName(home()).toPercentEncoding("/") + "/bad%20%FF%FE%20name";
    AEDesc target;
    AECreateDesc(typeFileURL, url, target);
    const std::variant<AppleEvent, OSErr> set =
        desktop::contract::sendAndWait(desktop::contract::setPropertyEvent(finderPSN(), pTarget, target));
    ASSERT_TRUE(std::holds_alternative<OSErr>(set));
    EXPECT_EQ(std::get<OSErr>(set), bdNamErr);
    EXPECT_EQ(windows(), before);
}

} // namespace
