// The desktop program as a newcomer meets it: help at every level, errors in
// words with the status they deserve, and a failed command that changes
// nothing.
#include "DesktopProgram.h"

#include "desktop/testing/PrivateDesktopTest.h"
#include "platform/bus/PrivateSession.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

struct CommandCase {
    QStringList arguments;
    int status;
    const char *says; // on standard output for help, else on standard error
};

class DesktopCommandErrors : public desktop::testing::PrivateDesktopTest
{
protected:
    DesktopCommandErrors() : PrivateDesktopTest(desktop::testing::DesktopFinder::Started) {}

    // What a command could change: the windows and the toolbar.
    static QString desktopState()
    {
        return runDesktop({QStringLiteral("finder"), QStringLiteral("windows")}).output
            + runDesktop({QStringLiteral("finder"), QStringLiteral("toolbar"), QStringLiteral("list")}).output;
    }

    static void check(const CommandCase &c, const QProcessEnvironment &environment)
    {
        const QString before = desktopState();
        const ProgramRun run = runDesktop(c.arguments, environment);
        const QString what = c.arguments.join(u' ');
        EXPECT_EQ(run.status, c.status) << qPrintable(what) << "\n" << qPrintable(run.errors);
        const QString &said = c.status == 0 ? run.output : run.errors;
        EXPECT_TRUE(said.contains(QLatin1String(c.says))) << qPrintable(what) << " said: " << qPrintable(said);
        if (c.status != 0) {
            EXPECT_TRUE(run.errors.startsWith(QLatin1String("desktop: "))) << qPrintable(run.errors);
            EXPECT_TRUE(run.output.isEmpty()) << qPrintable(what);
        }
        EXPECT_EQ(desktopState(), before) << qPrintable(what) << " changed the desktop";
    }
};

TEST_F(DesktopCommandErrors, HelpErrorsAndBadValuesChangeNothing)
{
    ASSERT_EQ(runDesktop({QStringLiteral("finder"), QStringLiteral("open"), home()}).status, 0);
    ASSERT_EQ(runDesktop({QStringLiteral("finder"), QStringLiteral("set"), QStringLiteral("--view"),
                          QStringLiteral("column"), QStringLiteral("--sidebar"), QStringLiteral("180")}).status,
              0);
    const auto args = [](std::initializer_list<const char *> words) {
        QStringList list;
        for (const char *word : words)
            list.append(QString::fromUtf8(word));
        return list;
    };
    const QString missing = home() + QStringLiteral("/no such folder");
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
        {args({"finder", "open", "--bogus", "/"}), 2, "Unknown option 'bogus'"},
        {args({"finder", "open"}), 2, "missing arguments"},
        {args({"finder", "windows", "extra"}), 2, "unexpected argument 'extra'"},
        {args({"finder", "set", "--view"}), 2, "Missing value after '--view'"},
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
        {args({"finder", "wait", "--windows", "5", "--timeout", "0"}), 1, "has 1 windows, not 5"},
        {args({"finder", "wait", "--windows", "x"}), 2, "--windows"},
        {args({"launch", "org.frestle.test.no-such-application"}), 1, "no application has the bundle identifier"},
        {args({"screenshot", "desktop.bogus"}), 2, "cannot tell a picture format"},
        {args({"run", "--screens", "0x0", "--", "true"}), 2, "--screens 0x0"},
        {args({"run", "--screens", "32767x32767", "--", "true"}), 2, "a width must be 1 to 8192"},
        {args({"run", "--screens", "8192x8192,8192x8192@8192,0", "--", "true"}), 2, "span 16384x8192 points"},
    };
    for (const CommandCase &c : cases)
        check(c, QProcessEnvironment::systemEnvironment());
}

TEST_F(DesktopCommandErrors, OutsideAPrivateDesktopEveryCommandSaysHowToStartOne)
{
    QProcessEnvironment outside = QProcessEnvironment::systemEnvironment();
    outside.remove(QString::fromLatin1(platform::kPrivateSessionVariable));
    const QString picture = home() + QStringLiteral("/desktop.png");
    const CommandCase cases[] = {
        {{QStringLiteral("ps")}, 1, "desktop run"},
        {{QStringLiteral("launch"), QStringLiteral("com.apple.finder")}, 1, "desktop run"},
        {{QStringLiteral("finder"), QStringLiteral("windows")}, 1, "desktop run"},
        {{QStringLiteral("finder"), QStringLiteral("open"), home()}, 1, "desktop run"},
        {{QStringLiteral("screenshot"), picture}, 1, "desktop run"},
    };
    for (const CommandCase &c : cases)
        check(c, outside);
    EXPECT_FALSE(QFileInfo::exists(picture)) << "no blank screenshot";
}

} // namespace
