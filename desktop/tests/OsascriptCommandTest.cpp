// desktop osascript, run as a user runs it inside a private desktop.
#include "DesktopProgram.h"

#include "desktop/testing/PrivateDesktopTest.h"
#include "platform/bus/PrivateSession.h"
#include "platform/launch/ApplicationNames.h"

#include "platform/testing/TestEvents.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs the desktop program's osascript command as a child process and compares its exit status,
// output and error text with exact expectations. The tests expect status 0 for a script that ran,
// 1 for a script that failed or could not be read or started, and 2 for arguments that contradict
// each other. The first fixture starts the process itself, because it has to feed the standard
// input and choose where applications are looked up. The second asks its base for a started Finder
// and goes through runDesktop, with the script in a file or after -e. Text from log is expected on
// the error stream even when the status is 0.
class Osascript : public desktop::testing::PrivateDesktopTest
{
protected:
    // Gives back a default ProgramRun when the command crashes or is still running after 60
    // seconds; the QProcess destructor then kills what is left of it.
    static ProgramRun osascript(const QStringList &arguments, const QByteArray &input = {})
    {
        QProcess process;
        process.setProgram(QStringLiteral(FRESTLE_DESKTOP_PROGRAM));
        process.setArguments(QStringList{QStringLiteral("osascript")} + arguments);
        // Starts from the test's own environment because the variable that marks a private session
        // is in it; without that variable the command refuses to run scripts, as the last test of
        // this fixture shows.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Applications named in scripts: the test ones first.
        environment.insert(QStringLiteral("FRESTLE_APPLICATION_PATH"),
                           QStringLiteral(FRESTLE_SCRIPT_APPS_DIR ":" FRESTLE_TEST_APPS_DIR));
        process.setProcessEnvironment(environment);
        process.start();
        process.write(input);
        // Sends end-of-file once the buffered input is written. A command that reads its script
        // from the standard input would otherwise wait for more until the time-out.
        process.closeWriteChannel();
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
            return {};
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }
};

TEST_F(Osascript, PrintsTheResultOfLinesAFileOrTheStandardInput)
{
    // Both -e lines have to form one script: x is set to 2 in the first and used in the second,
    // which gives 2 * 21 = 42.
    ProgramRun run = osascript({QStringLiteral("-e"), QStringLiteral("set x to 2"), QStringLiteral("-e"), QStringLiteral("x * 21")});
    EXPECT_EQ(run.status, 0) << qPrintable(run.errors);
    EXPECT_EQ(run.output, QStringLiteral("42\n"));
    EXPECT_EQ(run.errors, QString());

    // The printed form drops the braces of the list and of the record inside it, and the quotes of
    // the string. In the file's path ":" separates folders, so the POSIX name "f:g" is printed as
    // "f/g".
    run = osascript({QStringLiteral("-e"), QStringLiteral("{1, \"two\", {name:\"x\"}, POSIX file \"/no-such/f:g\"}")});
    EXPECT_EQ(run.output, QStringLiteral("1, two, name:x, file Macintosh HD:no-such:f/g\n"));

    const QString file = home() + QStringLiteral("/script.applescript");
    QFile script(file);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The "é" is in the file as UTF-8 and has to come back unchanged. The result printed is that
    // of the last statement, the call of the handler.
    script.write("on greet(who)\n  \"héllo \" & who\nend greet\ngreet(\"you\")\n");
    script.close();
    run = osascript({file});
    EXPECT_EQ(run.output, QStringLiteral("héllo you\n"));

    // The backslashes pass three readers: C++ leaves two in the script, the script's string
    // literal leaves one, and printf in the shell turns that "\n" into a line break.
    run = osascript({}, "do shell script \"printf 'two\\\\nlines'\"");
    EXPECT_EQ(run.output, QStringLiteral("two\nlines\n"));

    // A script without a result prints nothing.
    run = osascript({QStringLiteral("-e"), QStringLiteral("global g")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, QString());
}

TEST_F(Osascript, AnErrorIsItsNumberAndMessageWithStatusOne)
{
    // Columns count from 1, and by character: in the line with U+1F600, y stands at column 18 only
    // if the emoji counts as one; as two UTF-16 units it would be at 19. An error at the end of a
    // line points just past it, so "repeat 3", eight characters long, gives 9. For a failed shell
    // command, the exit status is the number and its error output the message.
    struct Case {
        QStringList arguments;
        const char *errors;
    } cases[] = {
        {{QStringLiteral("-e"), QStringLiteral("set y to x")}, "-2753: The variable x is not defined.\n"},
        // A compile error names its place, as compilers do: the -e lines
        // count as the lines of one script.
        {{QStringLiteral("-e"), QStringLiteral("delete x")}, "-e:1:8: -2741: Expected end of line but found identifier.\n"},
        {{QStringLiteral("-e"), QStringLiteral("set n to 0"), QStringLiteral("-e"), QStringLiteral("repeat 3"),
          QStringLiteral("-e"), QStringLiteral("end repeat")},
         "-e:2:9: -2741: Expected “times” but found end of line.\n"},
        {{QStringLiteral("-e"), QStringLiteral("set s to \"\U0001F600\" & x y")},
         "-e:1:18: -2741: Expected end of line but found identifier.\n"},
        {{QStringLiteral("-e"), QStringLiteral("do shell script \"echo nope >&2; exit 5\"")}, "5: nope\n"},
        {{QStringLiteral("-e"), QStringLiteral("tell application \"Echo\" to «event testnone»")},
         "-1708: Echo got an error: Can’t continue «event testnone».\n"},
    };
    for (const Case &c : cases) {
        const ProgramRun run = osascript(c.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.errors, QString::fromUtf8(c.errors));
        EXPECT_EQ(run.output, QString());
    }

    // A file's name and the standard input's "-" name the place, lines
    // counted over "\r\n" and "\r" as well.
    const QString file = home() + QStringLiteral("/broken.applescript");
    QFile script(file);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("set n to 0\r\nrepeat with i at 3\rend repeat\n");
    script.close();
    ProgramRun run = osascript({file});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, file + QStringLiteral(":2:15: -2741: Expected “from” or “in” but found identifier.\n"));
    run = osascript({}, "1\n2 3\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, QStringLiteral("-:2:3: -2741: Expected end of line but found number.\n"));
}

TEST_F(Osascript, TellsTheDesktopsApplicationsLaunchingThemWhenNeeded)
{
    // Echo must not be running yet, or finding it afterwards would not show that the script
    // launched it.
    ASSERT_FALSE(platform::runningApplicationNamed(QStringLiteral("Echo")));
    const ProgramRun run = osascript({QStringLiteral("-e"), QStringLiteral("tell application \"Echo\" to «event testecho» \"hi\"")});
    EXPECT_EQ(run.status, 0) << qPrintable(run.errors);
    EXPECT_EQ(run.output, QStringLiteral("hi\n"));
    EXPECT_TRUE(platform::runningApplicationNamed(QStringLiteral("Echo")));
}

TEST_F(Osascript, WrongUseAndLifeOutsideADesktopAreErrorsInWords)
{
    ProgramRun run = osascript({QStringLiteral("--help")});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.output.startsWith(QStringLiteral("Usage: desktop osascript [-e LINE]... [FILE]"))) << qPrintable(run.output);

    run = osascript({QStringLiteral("-e"), QStringLiteral("1"), QStringLiteral("file")});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.errors.startsWith(QStringLiteral("desktop: osascript: give the script either"))) << qPrintable(run.errors);

    run = osascript({home() + QStringLiteral("/no such script")});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.errors.startsWith(QStringLiteral("desktop: osascript: cannot read "))) << qPrintable(run.errors);

    // The bytes FF and FE occur in no valid UTF-8 text, so the input has to be turned down before
    // it is compiled, with a message that has no error number or place.
    run = osascript({}, QByteArray("\"\xff\xfe\""));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, QStringLiteral("desktop: osascript: the standard input is not UTF-8 text\n"));

    // The variable is removed from a copy, so only the child believes it is outside a desktop; the
    // session of this test stays as it is.
    QProcessEnvironment outside = QProcessEnvironment::systemEnvironment();
    outside.remove(QString::fromLatin1(platform::kPrivateSessionVariable));
    const QString touched = home() + QStringLiteral("/touched");
    run = runDesktop({QStringLiteral("osascript"), QStringLiteral("-e"),
                      QStringLiteral("do shell script \"touch \" & quoted form of \"%1\"").arg(touched)},
                     outside);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.errors.contains(QStringLiteral("desktop run"))) << qPrintable(run.errors);
    // The error message alone would not prove that nothing ran, so the script's one side effect is
    // looked for as well.
    EXPECT_FALSE(QFile::exists(touched)) << "the script ran outside a desktop";
}

// The system's own scripts, as Frestle Manager and the helper library send
// them, against the desktop's own Finder, System Preferences and System
// Events.
class OsascriptWithStandIns : public desktop::testing::PrivateDesktopTest
{
protected:
    OsascriptWithStandIns() : PrivateDesktopTest(desktop::testing::DesktopFinder::Started) {}

    // Each call overwrites the same file, and Truncate keeps the end of a longer earlier script
    // from staying behind a shorter one. The file is opened under EXPECT because googletest's
    // ASSERT macros work only in functions that return void.
    ProgramRun osascriptFile(const QString &source)
    {
        const QString file = home() + QStringLiteral("/script.applescript");
        QFile script(file);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write(source.toUtf8());
        // Closing writes out what QFile still buffers; the command must find the whole script on
        // the disk.
        script.close();
        return runDesktop({QStringLiteral("osascript"), file});
    }
};

TEST_F(OsascriptWithStandIns, TheTrashScriptMovesAHostileNameToTheTrashAndPrintsItsNewPath)
{
    // Paths are compared as text below, so symbolic links in the home's path are resolved first.
    const QString home = QFileInfo(this->home()).canonicalFilePath();
    for (const QString &name : {QStringLiteral("it's \"q\" back\\slash: ünï"), QStringLiteral("line\nbreak #%20?")}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = home + u'/' + name;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        QString escaped = path;
        // Backslashes are doubled before quotes are escaped. In the other order the backslash put
        // before a quote would itself be doubled, and the quote would end the script's string. The
        // one arg() call below does not look for place markers in the text it inserts, so the
        // "%20" in the second name stays as it is.
        escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
        const ProgramRun run = osascriptFile(QStringLiteral("set x to POSIX file \"%1\"\n"
                                                            "tell application \"Finder\" to set y to delete x\n"
                                                            "tell application \"Finder\" to set r to y as text\n"
                                                            "POSIX path of r\n")
                                                 .arg(escaped));
        EXPECT_EQ(run.status, 0) << qPrintable(run.errors);
        const QString trashed = home + QStringLiteral("/.local/share/Trash/files/") + name;
        EXPECT_EQ(run.output, trashed + u'\n');
        // The file must be in the trash and gone from its old place: a copy would pass the first
        // check alone.
        EXPECT_TRUE(QFileInfo::exists(trashed));
        EXPECT_FALSE(QFileInfo::exists(path));
    }
}

TEST_F(OsascriptWithStandIns, TheAccountsPaneScriptSetsThePaneThatCanBeReadBack)
{
    ProgramRun run = osascriptFile(QStringLiteral(
        "tell application \"System Preferences\"\nactivate\nset current pane to pane \"Accounts\"\nend tell"));
    EXPECT_EQ(run.status, 0) << qPrintable(run.errors);
    // The second command is a new process with a new script, so the pane it reads can only have
    // been kept outside the first script.
    run = runDesktop({QStringLiteral("osascript"), QStringLiteral("-e"),
                      QStringLiteral("tell application \"System Preferences\" to get current pane")});
    EXPECT_EQ(run.status, 0) << qPrintable(run.errors);
    EXPECT_EQ(run.output, QStringLiteral("pane \"Accounts\"\n"));
}

// The common Finder terms, log, and a loop over the Finder's windows.
TEST_F(OsascriptWithStandIns, CountNameAndLogWorkAgainstTheFinder)
{
    // The order of opening matters to the cases below: the folder opened last has the front
    // window, so window 1 is the second folder and window 2 is "Erste Mappe".
    const QString first = home() + QStringLiteral("/Erste Mappe");
    const QString second = home() + QStringLiteral("/second \"one\"");
    ASSERT_TRUE(QDir().mkpath(first) && QDir().mkpath(second));
    ASSERT_EQ(runDesktop({QStringLiteral("finder"), QStringLiteral("open"), first}).status, 0);
    ASSERT_EQ(runDesktop({QStringLiteral("finder"), QStringLiteral("open"), second}).status, 0);
    const struct {
        const char *source;
        const char *output;
        const char *errors;
    } cases[] = {
        {"tell application \"Finder\" to count windows", "2\n", ""},
        {"tell application \"Finder\" to count of Finder windows", "2\n", ""},
        {"tell application \"Finder\" to name of front window", "second \"one\"\n", ""},
        {"tell application \"Finder\" to get name of window 2", "Erste Mappe\n", ""},
        {"log \"x\"", "", "x\n"},
        {"log {1, \"two\"}\n3", "3\n", "1, two\n"},
        {"tell application \"Finder\"\nrepeat with i from 1 to count windows\nlog name of window i\nend repeat\nend tell",
         "", "second \"one\"\nErste Mappe\n"},
        {"tell application \"Finder\"\nset n to 0\nrepeat with w in {1, 2}\nif name of window w is \"Erste Mappe\" then "
         "set n to w\nend repeat\nn\nend tell",
         "2\n", ""},
        {"tell application \"System Preferences\" to get current pane", "missing value\n", ""},
    };
    // The cases share one desktop. None of them opens, closes or reorders a window, so each one
    // finds the same two.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        const ProgramRun run = runDesktop({QStringLiteral("osascript"), QStringLiteral("-e"), QString::fromUtf8(c.source)});
        EXPECT_EQ(run.status, 0) << qPrintable(run.errors);
        EXPECT_EQ(run.output, QString::fromUtf8(c.output));
        EXPECT_EQ(run.errors, QString::fromUtf8(c.errors));
    }
    // Only two windows are open, so window 3 names an object that does not exist, which is error
    // -1728.
    const ProgramRun missing = runDesktop({QStringLiteral("osascript"), QStringLiteral("-e"),
                                           QStringLiteral("tell application \"Finder\" to name of window 3")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.errors.startsWith(QStringLiteral("-1728: "))) << qPrintable(missing.errors);
}

TEST_F(OsascriptWithStandIns, TheLogOutScriptQuitsEveryApplication)
{
    // Starts an ordinary application next to the Finder, so that logging out has more than the
    // Finder to quit.
    ASSERT_TRUE(launch(desktop::testing::testApplication(QStringLiteral("Echo"))));
    const ProgramRun run = osascriptFile(QStringLiteral("tell application \"System Events\" to log out"));
    EXPECT_EQ(run.status, 0) << qPrintable(run.errors);
    // The script may end before the applications have quit, so the process list is polled until it
    // is empty, for at most 20 seconds.
    EXPECT_TRUE(waitUntil([] { return platform::testing::processWalk().isEmpty(); }, std::chrono::seconds(20)));
}

} // namespace
