// The desktop program as a newcomer meets it: help at every level, errors in
// words with the status they deserve, and a failed command that changes
// nothing.
#include "DesktopProgram.h"

#include "desktop/testing/PrivateDesktopTest.h"
#include "platform/bus/PrivateSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// One command line and what is expected of it. In the tables below status 0 goes with help and the
// version, 2 with a command line that is wrong in itself, and 1 with a well-formed command that
// could not do its work.
struct CommandCase {
    // The words after the program's name.
    QStringList arguments;
    int status;
    const char *says; // on standard output for help, else on standard error
};

// Every test here starts with a Finder running, since the finder commands and desktopState() need
// one to ask.
class DesktopCommandErrors : public desktop::testing::PrivateDesktopTest
{
protected:
    DesktopCommandErrors() : PrivateDesktopTest(desktop::testing::DesktopFinder::Started) {}

    // What a command could change: the windows and the toolbar.
    static QString desktopState()
    {
        // Both commands run without the environment that check() is given, so the state of the
        // test's own desktop can be read even when the command under test is kept away from it.
        return runDesktop({QStringLiteral("finder"), QStringLiteral("windows")}).output
            + runDesktop({QStringLiteral("finder"), QStringLiteral("toolbar"), QStringLiteral("list")}).output;
    }

    // Runs one case between two looks at the desktop. The expectations are not fatal, so one wrong
    // case does not hide the ones after it, and each message carries the command line to tell
    // which case it was.
    static void check(const CommandCase &c, const QProcessEnvironment &environment)
    {
        const QString before = desktopState();
        const ProgramRun run = runDesktop(c.arguments, environment);
        const QString what = c.arguments.join(u' ');
        EXPECT_EQ(run.status, c.status) << qPrintable(what) << "\n" << qPrintable(run.errors);
        // Help is asked for and belongs on standard output; an error belongs on standard error,
        // where it does not mix with output that a script reads.
        const QString &said = c.status == 0 ? run.output : run.errors;
        EXPECT_TRUE(said.contains(QLatin1String(c.says))) << qPrintable(what) << " said: " << qPrintable(said);
        // A failed command must leave standard output empty and name the program first. Successful
        // ones are not held to this, as their text is free to start with "Usage:".
        if (c.status != 0) {
            EXPECT_TRUE(run.errors.startsWith(QLatin1String("desktop: "))) << qPrintable(run.errors);
            EXPECT_TRUE(run.output.isEmpty()) << qPrintable(what);
        }
        // Compared after successful cases too: asking for help must change as little as a failure
        // does.
        EXPECT_EQ(desktopState(), before) << qPrintable(what) << " changed the desktop";
    }
};

TEST_F(DesktopCommandErrors, HelpErrorsAndBadValuesChangeNothing)
{
    // This is the one window that the "has 1 window, not 5" cases count. The assertion is fatal
    // because those cases mean nothing without it.
    ASSERT_EQ(runDesktop({QStringLiteral("finder"), QStringLiteral("open"), home()}).status, 0);
    // Gives the window values that differ from those tried below. "--view list --sidebar -5" joins
    // a good value to a bad one: a command that applied the first before refusing the second would
    // leave the list view behind instead of columns.
    ASSERT_EQ(runDesktop({QStringLiteral("finder"), QStringLiteral("set"), QStringLiteral("--view"),
                          QStringLiteral("column"), QStringLiteral("--sidebar"), QStringLiteral("180")}).status,
              0);
    // Keeps the table short for words known in advance; rows with a path made from home() spell
    // out their list.
    const auto args = [](std::initializer_list<const char *> words) {
        QStringList list;
        for (const char *word : words)
            list.append(QString::fromUtf8(word));
        return list;
    };
    const QString missing = home() + QStringLiteral("/no such folder");
    // Bounds are top,left,bottom,right. 40000 does not fit a signed 16-bit number and is refused
    // as badly formed. -32768 and 32767 do fit, but lie 65535 apart, so the size check must take
    // the difference in a wider type. "0,0,100,8193" is one point too wide. Two screens of
    // 8192x8192 side by side are each within the limit, yet together span 16384x8192. The line
    // break after "1 second" proves the singular, as "1 seconds" would not match.
    const CommandCase cases[] = {
        {args({"--help"}), 0, "Usage: desktop COMMAND"},
        {args({"-h"}), 0, "Usage: desktop COMMAND"},
        {args({"--version"}), 0, "desktop "},
        {args({"finder", "--help"}), 0, "Usage: desktop finder COMMAND"},
        {args({"finder", "toolbar", "--help"}), 0, "Usage: desktop finder toolbar COMMAND"},
        {args({"finder", "open", "--help"}), 0, "Usage: desktop finder open FOLDER"},
        {args({"finder", "toolbar", "add", "--help"}), 0, "Usage: desktop finder toolbar add ITEM"},
        {args({"finder", "set", "-h"}), 0, "--bounds"},
        {args({"run", "--help"}), 0, "Usage: desktop run"},
        {args({}), 2, "which command?"},
        {args({"bogus"}), 2, "unknown command 'bogus'"},
        {args({"finder", "bogus"}), 2, "finder: unknown command 'bogus'"},
        {args({"finder", "open", "--bogus", "/"}), 2, "unknown option '--bogus'"},
        {args({"finder", "open"}), 2, "missing arguments"},
        {args({"finder", "windows", "extra"}), 2, "unexpected argument 'extra'"},
        {args({"finder", "set", "--view"}), 2, "missing value after '--view'"},
        {args({"finder", "set"}), 2, "nothing to set"},
        {args({"finder", "set", "--bounds", "1,2,3"}), 2, "top,left,bottom,right"},
        {args({"finder", "set", "--bounds", "a,b,c,d"}), 2, "top,left,bottom,right"},
        {args({"finder", "set", "--bounds", "0,0,40000,10"}), 2, "top,left,bottom,right"},
        {args({"finder", "set", "--bounds", "500,200,100,800"}), 2, "bottom below top"},
        {args({"finder", "set", "--bounds", "0,0,20000,20000"}), 2, "at most 8192 points wide and 8192 high"},
        {args({"finder", "set", "--bounds", "-32768,-32768,32767,32767"}), 2, "at most 8192 points"},
        {args({"finder", "set", "--bounds", "0,0,100,8193"}), 2, "at most 8192 points"},
        {args({"finder", "set", "--view", "list", "--sidebar", "-5"}), 2, "--sidebar -5"},
        {args({"finder", "set", "--view", "abc"}), 2, "icon, list, column and flow"},
        {args({"finder", "set", "--toolbar", "maybe"}), 2, "yes or no"},
        {QStringList{QStringLiteral("finder"), QStringLiteral("open"), missing}, 1, "there is no folder"},
        {QStringList{QStringLiteral("finder"), QStringLiteral("toolbar"), QStringLiteral("add"), missing}, 1,
         "there is no file or folder"},
        {args({"finder", "click", "Nothing"}), 1, "no toolbar button Nothing"},
        {args({"finder", "wait", "--windows", "5", "--timeout", "0"}), 1, "has 1 window, not 5, after 0 seconds"},
        {args({"finder", "wait", "--windows", "5", "--timeout", "1"}), 1, "has 1 window, not 5, after 1 second\n"},
        {args({"finder", "wait", "--windows", "x"}), 2, "--windows"},
        {args({"launch", "org.frestle.test.no-such-application"}), 1, "no application has the bundle identifier"},
        {args({"screenshot", "desktop.bogus"}), 2, "cannot tell a picture format"},
        {args({"run", "--screens", "0x0", "--", "true"}), 2, "--screens 0x0"},
        {args({"run", "--screens", "32767x32767", "--", "true"}), 2, "a width must be 1 to 8192"},
        {args({"run", "--screens", "8192x8192,8192x8192@8192,0", "--", "true"}), 2, "span 16384x8192 points"},
    };
    // The cases share one desktop, but each is compared with the state just before it, so a change
    // is blamed on the command that made it.
    for (const CommandCase &c : cases)
        check(c, QProcessEnvironment::systemEnvironment());
}

// Every level says a wrong option the same way, in full on standard error.
TEST_F(DesktopCommandErrors, UnknownOptionsAreSaidTheSameWayAtEveryLevel)
{
    // The hint names the deepest level reached before the mistake, so "finder toolbar --bogus"
    // points to 'desktop finder toolbar --help'. "--bogus=1" is reported without its value, and
    // "-bogus" stays one word instead of being read as single letters. The last row holds an
    // unknown command to the same form.
    const struct {
        QStringList arguments;
        const char *says; // the whole of standard error
    } cases[] = {
        {{"--bogus"}, "desktop: unknown option '--bogus'\nTry 'desktop --help'.\n"},
        {{"-x"}, "desktop: unknown option '-x'\nTry 'desktop --help'.\n"},
        {{"finder", "--bogus=1"}, "desktop: finder: unknown option '--bogus'\nTry 'desktop finder --help'.\n"},
        {{"finder", "toolbar", "--bogus"},
         "desktop: finder toolbar: unknown option '--bogus'\nTry 'desktop finder toolbar --help'.\n"},
        {{"finder", "open", "--bogus", "/"},
         "desktop: finder open: unknown option '--bogus'\nTry 'desktop finder open --help'.\n"},
        {{"finder", "set", "--view=list", "-bogus"},
         "desktop: finder set: unknown option '-bogus'\nTry 'desktop finder set --help'.\n"},
        {{"ps", "-x"}, "desktop: ps: unknown option '-x'\nTry 'desktop ps --help'.\n"},
        {{"osascript", "--bogus", "-e", "1"}, "desktop: osascript: unknown option '--bogus'\nTry 'desktop osascript --help'.\n"},
        {{"finder", "bogus"}, "desktop: finder: unknown command 'bogus'\nTry 'desktop finder --help'.\n"},
    };
    for (const auto &c : cases) {
        const ProgramRun run = runDesktop(c.arguments);
        EXPECT_EQ(run.status, 2) << qPrintable(c.arguments.join(u' '));
        // Equality rather than a search, so an extra line or a hint for the wrong level fails too.
        EXPECT_EQ(run.errors, QString::fromUtf8(c.says));
        EXPECT_TRUE(run.output.isEmpty()) << qPrintable(run.output);
    }
}

// Help at every level fits a terminal of 80 columns, and breaks lines
// between words only: every word of the usage line and of the argument
// names is there whole.
TEST_F(DesktopCommandErrors, HelpFitsEightyColumnsAtEveryLevel)
{
    // The empty list is the program itself, asked with "--help" alone.
    const QStringList levels[] = {
        {}, {"run"}, {"ps"}, {"launch"}, {"finder"}, {"finder", "open"}, {"finder", "windows"},
        {"finder", "set"}, {"finder", "wait"}, {"finder", "click"}, {"finder", "toolbar"},
        {"finder", "toolbar", "add"}, {"finder", "toolbar", "list"}, {"screenshot"}, {"ui"}, {"osascript"},
    };
    for (const QStringList &level : levels) {
        const ProgramRun run = runDesktop(level + QStringList{QStringLiteral("--help")});
        const QString what = level.join(u' ');
        // Without help text the checks below would only repeat the same failure, so the test stops
        // here.
        ASSERT_EQ(run.status, 0) << qPrintable(what);
        EXPECT_TRUE(run.output.endsWith(u'\n')) << qPrintable(what);
        // The text ends in a line break, so the last piece is empty and passes the width check.
        const QStringList lines = run.output.split(u'\n');
        for (const QString &line : lines)
            EXPECT_LE(line.size(), 80) << qPrintable(what) << ": " << qPrintable(line);
        // simplified() turns line breaks and runs of spaces into single spaces. A word wrapped
        // between letters would come out as two pieces and not be found, while one moved whole to
        // the next line is.
        const QStringList words = run.output.simplified().split(u' ');
        for (const QString &word : level)
            EXPECT_TRUE(words.contains(word)) << qPrintable(what);
    }
    // The longest argument forms are in this usage text. "NAME|TEXT..." has no space and must stay
    // in one piece; the bracketed choice may wrap at its spaces, so its parts are looked for one
    // by one, brackets included.
    const QStringList words = runDesktop({QStringLiteral("ui"), QStringLiteral("--help")}).output.simplified().split(u' ');
    for (const char *name : {"APP", "ACTION", "NAME|TEXT...", "[click", "NAME", "|", "select", "[TEXT...]]"})
        EXPECT_TRUE(words.contains(QString::fromUtf8(name))) << name;
}

// What stands in the user's way is named: a file where a folder should be,
// a picture that cannot be written, and which part of a bundle cannot be
// launched.
TEST_F(DesktopCommandErrors, FailuresNameTheirCause)
{
    // A plain file serves twice: as the folder to open, and as the folder part of a picture's
    // path.
    const QString file = home() + QStringLiteral("/plain.txt");
    const QString folder = home() + QStringLiteral("/pictures");
    ASSERT_TRUE(QDir(home()).mkpath(QStringLiteral("pictures")));
    {
        // The block closes the file, and so writes it out, before a command meets it.
        QFile plain(file);
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        plain.write("text\n");
    }
    // Bundles, each broken in one way.
    const auto bundle = [&](const QString &name, const QByteArray &infoPlist, const QByteArray &executable,
                            QFile::Permissions permissions) {
        // The folders are made for every bundle, so that only the part left out or spoiled can be
        // the cause of the failure.
        const QString contents = home() + u'/' + name + QStringLiteral(".app/Contents");
        EXPECT_TRUE(QDir().mkpath(contents + QStringLiteral("/MacOS")));
        // A null array means that the file is not made at all; an empty one that is not null would
        // make an empty file.
        if (!infoPlist.isNull()) {
            QFile info(contents + QStringLiteral("/Info.plist"));
            EXPECT_TRUE(info.open(QIODevice::WriteOnly));
            info.write(infoPlist);
        }
        if (!executable.isNull()) {
            QFile program(contents + QStringLiteral("/MacOS/run"));
            EXPECT_TRUE(program.open(QIODevice::WriteOnly));
            program.write(executable);
            // Closing writes the buffered bytes out. It also matters for launching, as Linux
            // refuses to execute a file that is still open for writing.
            program.close();
            EXPECT_TRUE(program.setPermissions(permissions));
        }
        return home() + u'/' + name + QStringLiteral(".app");
    };
    // Wraps the entries in a complete property list, so a bundle made with it differs from a good
    // one only in what the entries say.
    const auto plist = [](const char *entries) {
        return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>") + entries
            + QByteArray("</dict></plist>\n");
    };
    // Without the execute bit, which the next line adds for the owner, the system refuses to run a
    // file whatever it holds.
    const QFile::Permissions readable = QFile::ReadOwner | QFile::WriteOwner;
    const QFile::Permissions runnable = readable | QFile::ExeOwner;
    const QString withoutInfo = bundle(QStringLiteral("NoInfo"), QByteArray(), QByteArray(), readable);
    // Ends in the middle of an element, so the XML parser itself fails.
    const QString broken = bundle(QStringLiteral("Broken"), "<plist><dict><key>oops", QByteArray(), readable);
    // plist("") holds "<dict></dict>"; with that replaced by "<array/>" the XML is still well
    // formed, but its root is not the dictionary an Info.plist needs.
    const QString notADictionary = bundle(QStringLiteral("Listed"), plist("").replace("<dict></dict>", "<array/>"),
                                          QByteArray(), readable);
    // With no CFBundleExecutable the bundle's own name is tried, which is why the expected message
    // mentions Contents/MacOS/Unnamed.
    const QString unnamed = bundle(QStringLiteral("Unnamed"), plist("<key>CFBundleIdentifier</key><string>x.y</string>"),
                                   QByteArray(), readable);
    // "../run" would lead out of Contents/MacOS, so it must be refused as a name before anything
    // looks for the file.
    const QString badName = bundle(QStringLiteral("BadName"), plist("<key>CFBundleExecutable</key><string>../run</string>"),
                                   QByteArray(), readable);
    const QString missing = bundle(QStringLiteral("Missing"), plist("<key>CFBundleExecutable</key><string>gone</string>"),
                                   QByteArray(), readable);
    // The script's first line is good, which leaves the missing permission as the only reason.
    const QString notExecutable = bundle(QStringLiteral("NotExecutable"),
                                         plist("<key>CFBundleExecutable</key><string>run</string>"), "#!/bin/sh\n", readable);
    // The opposite case: the file may be executed, but it starts with neither "#!" nor a program
    // format the system knows.
    const QString noFormat = bundle(QStringLiteral("NoFormat"), plist("<key>CFBundleExecutable</key><string>run</string>"),
                                    QByteArray("\x01\x02 not a program\n"), runnable);

    const auto at = [](const QString &path, const char *words) {
        return CommandCase{{QStringLiteral("launch"), path}, 1, words};
    };
    const QString launchFailed = QStringLiteral("desktop: launch: cannot launch ");
    // Two of the expected lines stop after ": " because the rest comes from the XML parser or the
    // system, whose wording this test does not fix.
    const struct {
        CommandCase command;
        QString says; // the whole line on standard error
    } cases[] = {
        {{{QStringLiteral("finder"), QStringLiteral("open"), file}, 1, ""},
         QStringLiteral("desktop: finder open: %1 is not a folder\n").arg(file)},
        {{{QStringLiteral("screenshot"), folder + QStringLiteral("/none/shot.png")}, 1, ""},
         QStringLiteral("desktop: screenshot: cannot write %1/none/shot.png: there is no folder %1/none\n").arg(folder)},
        {{{QStringLiteral("screenshot"), file + QStringLiteral("/shot.png")}, 1, ""},
         QStringLiteral("desktop: screenshot: cannot write %1/shot.png: %1 is not a folder\n").arg(file)},
        {{{QStringLiteral("launch"), file + QStringLiteral(".app")}, 1, ""},
         QStringLiteral("desktop: launch: there is no application bundle at %1.app\n").arg(file)},
        {at(withoutInfo, ""), launchFailed + withoutInfo + QStringLiteral(": it has no Contents/Info.plist\n")},
        {at(broken, ""), launchFailed + broken + QStringLiteral(": its Contents/Info.plist is broken: ")},
        {at(notADictionary, ""),
         launchFailed + notADictionary + QStringLiteral(": its Contents/Info.plist is broken: it holds no dictionary\n")},
        {at(unnamed, ""), launchFailed + unnamed
                              + QStringLiteral(": its Info.plist names no executable (CFBundleExecutable), and there "
                                               "is no Contents/MacOS/Unnamed\n")},
        {at(badName, ""), launchFailed + badName
                              + QStringLiteral(": its Info.plist names no executable: CFBundleExecutable \"../run\" is "
                                               "not a file name\n")},
        {at(missing, ""), launchFailed + missing + QStringLiteral(": its executable Contents/MacOS/gone is missing\n")},
        {at(notExecutable, ""), launchFailed + notExecutable
                                    + QStringLiteral(": its executable Contents/MacOS/run cannot run: it is not marked "
                                                     "executable\n")},
        {at(noFormat, ""), launchFailed + noFormat + QStringLiteral(": its executable Contents/MacOS/run cannot run: ")},
    };
    for (const auto &c : cases) {
        const ProgramRun run = runDesktop(c.command.arguments);
        const QString what = c.command.arguments.join(u' ');
        EXPECT_EQ(run.status, 1) << qPrintable(what) << "\n" << qPrintable(run.errors);
        EXPECT_TRUE(run.output.isEmpty()) << qPrintable(what);
        // One line that says why; a cut-off line is checked for its start.
        EXPECT_EQ(run.errors.count(u'\n'), 1) << qPrintable(run.errors);
        if (c.says.endsWith(u'\n'))
            EXPECT_EQ(run.errors, c.says) << qPrintable(what);
        else
            EXPECT_TRUE(run.errors.startsWith(c.says)) << qPrintable(run.errors);
    }
    // A picture over a folder is refused, and the folder stays.
    const ProgramRun overFolder = runDesktop({QStringLiteral("screenshot"), folder});
    EXPECT_EQ(overFolder.status, 2) << qPrintable(overFolder.errors); // no format to tell from "pictures"
    // With ".png" at the end the format is known, so the command gets past the check that gave
    // status 2 above and fails on the folder itself, with status 1.
    QDir().mkpath(folder + QStringLiteral(".png"));
    const ProgramRun folderNamedLikeAPicture = runDesktop({QStringLiteral("screenshot"), folder + QStringLiteral(".png")});
    EXPECT_EQ(folderNamedLikeAPicture.status, 1);
    EXPECT_EQ(folderNamedLikeAPicture.errors,
              QStringLiteral("desktop: screenshot: cannot write %1.png: %1.png is a folder\n").arg(folder));
    // Writing the picture must not have replaced the folder.
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral(".png")).isDir());
}

TEST_F(DesktopCommandErrors, OutsideAPrivateDesktopEveryCommandSaysHowToStartOne)
{
    // A copy without the variable that marks a private session. The test's own environment keeps
    // it, so desktopState() still reaches the desktop.
    QProcessEnvironment outside = QProcessEnvironment::systemEnvironment();
    outside.remove(QString::fromLatin1(platform::kPrivateSessionVariable));
    const QString picture = home() + QStringLiteral("/desktop.png");
    // Each command line is good in itself: the folder exists and the picture's name has a known
    // format. The missing session is then the only thing left to complain about, and each message
    // must mention "desktop run".
    const CommandCase cases[] = {
        {{QStringLiteral("ps")}, 1, "desktop run"},
        {{QStringLiteral("launch"), QStringLiteral("com.apple.finder")}, 1, "desktop run"},
        {{QStringLiteral("finder"), QStringLiteral("windows")}, 1, "desktop run"},
        {{QStringLiteral("finder"), QStringLiteral("open"), home()}, 1, "desktop run"},
        {{QStringLiteral("screenshot"), picture}, 1, "desktop run"},
    };
    // The unchanged state also shows that no command found its way to the test's desktop without
    // the variable.
    for (const CommandCase &c : cases)
        check(c, outside);
    EXPECT_FALSE(QFileInfo::exists(picture)) << "no blank screenshot";
}

} // namespace
