// The desktop program, run as a user runs it.
#include "DesktopProgram.h"

#include "platform/bus/BusProcesses.h"
#include "desktop/testing/PrivateDesktopTest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using desktop::testing::testApplication;

// The shell leaves with 7, an uncommon status, so reading 7 back points to the command's own
// ending and not to that of the program around it.
TEST(DesktopRun, RunsTheCommandInAPrivateDesktopWithItsOwnHomeAndPassesItsStatus)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Read before the run for the comparison at the end. An unset variable gives an empty array,
    // which still differs from an address beginning with "unix:".
    const QByteArray outerBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // QProcess hands the arguments over without a shell of its own, so the variables in the script
    // stay unexpanded until the inner sh runs inside the new desktop. What follows "--" is the
    // command.
    const ProgramRun run = runDesktop({QStringLiteral("run"), QStringLiteral("--home"), home.path(), QStringLiteral("--"),
                                QStringLiteral("sh"), QStringLiteral("-c"),
                                QStringLiteral("echo \"$HOME\"; echo \"$XDG_CONFIG_HOME\"; echo \"$DBUS_SESSION_BUS_ADDRESS\"; "
                                               "exit 7")});
    EXPECT_EQ(run.status, 7);
    // The last echo ends with a newline too, so three lines split into four pieces, the fourth
    // empty. That is why the check below asks for at least three; it also guards the three
    // indexes.
    const QStringList lines = run.output.split(u'\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], home.path());
    EXPECT_EQ(lines[1], home.path() + QStringLiteral("/.config"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("unix:"))) << qPrintable(lines[2]);
    EXPECT_NE(lines[2].toUtf8(), outerBus);
}

// A desktop started for another user (as root does with setpriv) whose
// standard error is a pipe of root's, which that user cannot open again by
// path: its applications start all the same, their errors going where the
// desktop's own go.
TEST(DesktopRun, ADesktopStartedForAnotherUserHandsItsStandardErrorDown)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "only root starts a desktop for another user";
    // Dropping the supplementary groups matters as much as the two ids, since otherwise the
    // process would keep root's groups. The closing "--" ends setpriv's own options, so dashes
    // further on belong to the command.
    const QStringList asNobody = {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                  QStringLiteral("--clear-groups"), QStringLiteral("--")};
    const QTemporaryDir place;
    ASSERT_TRUE(place.isValid());
    // The temporary folder is made by root for its owner alone. It changes hands here so that the
    // other user can create its home and temporary files in it.
    ASSERT_EQ(::chown(QFile::encodeName(place.path()).constData(), 65534, 65534), 0);
    // A trial run under the same user: test exits with 0 only if the program can be executed and
    // the folder written. This tells a closed build folder from a desktop that fails.
    QProcess reach;
    reach.start(QStringLiteral("setpriv"), asNobody + QStringList{QStringLiteral("test"), QStringLiteral("-x"),
                                                                 QStringLiteral(FRESTLE_DESKTOP_PROGRAM), QStringLiteral("-a"),
                                                                 QStringLiteral("-w"), place.path()});
    // A setpriv that cannot be started also makes the wait return false, so a missing tool fails
    // the test and does not skip it.
    ASSERT_TRUE(reach.waitForFinished(10000));
    if (reach.exitCode() != 0)
        GTEST_SKIP() << "the build or the temporary folder is closed to other users";

    QProcess desktop;
    // Built up from nothing, so the other user's desktop gets PATH and TMPDIR and none of root's
    // other variables, such as HOME or a bus address.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    environment.insert(QStringLiteral("TMPDIR"), place.path());
    desktop.setProcessEnvironment(environment);
    // The first readlink shows its own standard error, inherited from the shell. The second shows
    // that of the Finder, which pgrep looks up by this user's id and the exact name, taking the
    // newest match.
    desktop.start(QStringLiteral("setpriv"),
                  asNobody + QStringList{QStringLiteral(FRESTLE_DESKTOP_PROGRAM), QStringLiteral("run"), QStringLiteral("--home"),
                                         place.path() + QStringLiteral("/home"), QStringLiteral("--"), QStringLiteral("sh"),
                                         QStringLiteral("-c"),
                                         QStringLiteral("readlink /proc/self/fd/2; readlink /proc/$(pgrep -u \"$(id -u)\" -x -n Finder)/fd/2")});
    ASSERT_TRUE(desktop.waitForFinished(60000));
    const QString errors = QString::fromUtf8(desktop.readAllStandardError());
    EXPECT_EQ(desktop.exitCode(), 0) << qPrintable(errors);
    // Each readlink that succeeds prints one line. Without a Finder the second has no valid path
    // and prints nothing here, so the count below fails before lines[1] is touched.
    const QStringList lines = QString::fromUtf8(desktop.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << qPrintable(errors);
    // The link of a pipe reads like "pipe:[4242]", where the number identifies the pipe, so equal
    // texts mean the very same pipe and not merely two pipes.
    EXPECT_TRUE(lines[0].startsWith(QLatin1String("pipe:"))) << qPrintable(lines[0]);
    EXPECT_EQ(lines[1], lines[0]) << "the Finder's errors go elsewhere";
}

// A desktop run inside another is a desktop of its own: its end leaves the
// outer one's applications running.
TEST(DesktopRun, ADesktopInsideAnotherEndsAloneAndLeavesTheOuterWhole)
{
    const QTemporaryDir outer;
    const QTemporaryDir inner;
    ASSERT_TRUE(outer.isValid() && inner.isValid());
    const QString desktop = QStringLiteral(FRESTLE_DESKTOP_PROGRAM);
    // The outer Finder is asked after the inner desktop's end: a quit sent
    // to it then would be served first.
    const QString script = QStringLiteral("d='%1'; \"$d\" run --home '%2' -- true; "
                                          "\"$d\" finder windows > /dev/null && echo the Finder answers; "
                                          "\"$d\" ps | grep -c -e com.apple.finder -e com.apple.loginwindow")
                               .arg(desktop, inner.path());
    const ProgramRun run = runDesktop({QStringLiteral("run"), QStringLiteral("--home"), outer.path(), QStringLiteral("--"),
                                       QStringLiteral("sh"), QStringLiteral("-c"), script});
    EXPECT_EQ(run.status, 0) << qPrintable(run.errors);
    EXPECT_EQ(run.output, QStringLiteral("the Finder answers\n2\n"));
}

TEST(DesktopRun, EndsEveryApplicationOfTheDesktop)
{
    // Two bundles, because launching the same one again without --new answers with the copy
    // already running, and the test needs two processes.
    const QString echo = testApplication(QStringLiteral("Echo"));
    const QString copy = testApplication(QStringLiteral("Echo Copy"));
    // The second pid goes through a file here, as the shell needs it both for kill and for the
    // output. The arguments after the script become $0 to $3: the program, the two bundles and
    // this folder.
    const QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    // One application that would quit, one that cannot (stopped).
    const ProgramRun run = runDesktop({QStringLiteral("run"), QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                                QStringLiteral("\"$0\" launch \"$1\" && \"$0\" launch \"$2\" > \"$3/stopped\" && "
                                               "kill -STOP $(cat \"$3/stopped\") && cat \"$3/stopped\""),
                                QStringLiteral(FRESTLE_DESKTOP_PROGRAM), echo, copy, scratch.path()});
    ASSERT_EQ(run.status, 0);
    QList<pid_t> pids;
    for (const QString &line : run.output.split(u'\n', Qt::SkipEmptyParts))
        pids.append(pid_t(line.toInt()));
    // With an empty list the last expectation would hold without checking a single process, so the
    // number of pids is settled first.
    ASSERT_EQ(pids.size(), 2) << qPrintable(run.output);
    // Gone by the time the command returned (zombies waiting for their
    // reaper count as gone).
    EXPECT_EQ(platform::waitForEnd(pids, std::chrono::milliseconds(0)), QList<pid_t>());
}

class DesktopCommands : public desktop::testing::PrivateDesktopTest
{
protected:
    // Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
    // Output that is no JSON array becomes an empty one, which the callers' size checks catch.
    static QJsonArray processList()
    {
        const ProgramRun ps = runDesktop({QStringLiteral("ps"), QStringLiteral("--json")});
        EXPECT_EQ(ps.status, 0);
        return QJsonDocument::fromJson(ps.output.toUtf8()).array();
    }

    // Gives the pid that launch prints, -1 if the command fails, and 0 if its output is no number.
    // Callers that need a process therefore check for a value above 0.
    static int launched(const QStringList &arguments)
    {
        const ProgramRun run = runDesktop(QStringList{QStringLiteral("launch")} + arguments);
        return run.status == 0 ? run.output.trimmed().toInt() : -1;
    }
};

TEST_F(DesktopCommands, LaunchStartsASecondCopyOnlyWhenAskedAndPsListsThem)
{
    const QString echo = testApplication(QStringLiteral("Echo"));
    const int first = launched({echo});
    ASSERT_GT(first, 0);
    // Without --new the command succeeds as well, but prints the pid of the copy already running.
    EXPECT_EQ(launched({echo}), first);
    const int second = launched({QStringLiteral("--new"), echo});
    ASSERT_GT(second, 0);
    EXPECT_NE(second, first);

    const QJsonArray list = processList();
    ASSERT_EQ(list.size(), 2);
    // The list is expected in the order of launching, so the index serves for both.
    const int pids[] = {first, second};
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QJsonObject entry = list[i].toObject();
        EXPECT_EQ(entry[QStringLiteral("pid")].toInt(), pids[i]);
        EXPECT_EQ(entry[QStringLiteral("bundleIdentifier")].toString(), QStringLiteral("org.frestle.test.echo"));
        EXPECT_EQ(entry[QStringLiteral("bundlePath")].toString(), echo);
        // A missing key would be undefined, which isNull does not accept: the entry has to carry
        // the key with an explicit null.
        EXPECT_TRUE(entry[QStringLiteral("parentPSN")].isNull()) << "a shell is no application";
        const QJsonArray psn = entry[QStringLiteral("psn")].toArray();
        ASSERT_EQ(psn.size(), 2);
        EXPECT_GT(psn[0].toInteger(), 0);
    }
    EXPECT_LT(list[0][QStringLiteral("psn")][1].toInteger(), list[1][QStringLiteral("psn")][1].toInteger());
}

TEST_F(DesktopCommands, LaunchFindsBundlesByIdentifierInTheApplicationFolders)
{
    // The launch sees this variable because runDesktop copies the environment afresh at each call.
    // It is unset before the first assertion, since a failing ASSERT returns at once and would
    // leave it set for later tests.
    qputenv("FRESTLE_APPLICATION_PATH", QFileInfo(testApplication(QStringLiteral("Echo"))).path().toUtf8());
    const int pid = launched({QStringLiteral("org.frestle.test.echo-gui")});
    qunsetenv("FRESTLE_APPLICATION_PATH");
    ASSERT_GT(pid, 0);
    const QJsonArray list = processList();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0][QStringLiteral("pid")].toInt(), pid);
    EXPECT_EQ(list[0][QStringLiteral("bundlePath")].toString(), testApplication(QStringLiteral("Echo GUI")));
    // The -1 stands for a status other than 0, so an unknown identifier has to be refused and not
    // answered with some pid.
    EXPECT_EQ(launched({QStringLiteral("org.frestle.test.no-such-application")}), -1);
}

} // namespace
