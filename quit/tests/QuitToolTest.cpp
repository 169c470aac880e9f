// frestle-quit, run as a program on a private desktop against real copies of
// Frestle.
#include "platform/bus/BusProcesses.h"
#include "platform/processes/Processes.h"
#include "platform/testing/PrivateSessionTest.h"
#include "platform/testing/TestEvents.h"

#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <filesystem>

namespace {

using platform::testing::isRunning;
using platform::testing::testApplication;

const QString kSucceeded = QStringLiteral("Quitting Frestle succeeded.\n");
const QString kFailed = QStringLiteral("Quitting Frestle failed.\n");
const QString kError = QStringLiteral("ERROR: Could not quit all Frestle processes.\n");

struct ToolRun {
    QString output;
    QByteArray errors;
    int exitCode = -1;
};

class QuitTool : public platform::testing::PrivateSessionTest
{
protected:
    // The tool inherits this process's environment, so it runs in the test's
    // desktop.
    static ToolRun runTool(const QStringList &arguments = {})
    {
        QProcess tool;
        tool.start(QStringLiteral(FRESTLE_QUIT), arguments);
        EXPECT_TRUE(tool.waitForFinished(30000));
        return {QString::fromUtf8(tool.readAllStandardOutput()), tool.readAllStandardError(),
                tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1};
    }

    // The build's Frestle.app under another name, in the test's own folder.
    QString frestleCopy()
    {
        const QString copy = m_folder.filePath(QStringLiteral("Frestle Copy.app"));
        std::error_code error;
        std::filesystem::copy(FRESTLE_APP, copy.toStdString(), std::filesystem::copy_options::recursive, error);
        EXPECT_FALSE(error) << error.message();
        return copy;
    }

    static pid_t pidOf(const ProcessSerialNumber &psn)
    {
        pid_t pid = 0;
        GetProcessPID(&psn, &pid);
        return pid;
    }

private:
    QTemporaryDir m_folder;
};

TEST_F(QuitTool, QuitsEveryCopyAndNothingElse)
{
    const auto frestle = launch(QStringLiteral(FRESTLE_APP));
    const auto copy = launch(frestleCopy());
    const auto other = launch(testApplication(QStringLiteral("Echo")));
    ASSERT_TRUE(frestle && copy && other);
    const QList<pid_t> pids = {pidOf(*frestle), pidOf(*copy)};

    const ToolRun run = runTool();
    EXPECT_EQ(run.output, kSucceeded + kSucceeded);
    EXPECT_EQ(run.errors, QByteArray());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(isRunning(*frestle));
    EXPECT_FALSE(isRunning(*copy));
    EXPECT_EQ(platform::waitForEnd(pids, std::chrono::seconds(10)), QList<pid_t>());
    EXPECT_TRUE(isRunning(*other));

    const ToolRun again = runTool();
    EXPECT_EQ(again.output, QString());
    EXPECT_EQ(again.exitCode, 0);
}

TEST_F(QuitTool, WithoutCopiesWritesNothing)
{
    ASSERT_TRUE(launch(testApplication(QStringLiteral("Echo"))));
    const ToolRun run = runTool();
    EXPECT_EQ(run.output, QString());
    EXPECT_EQ(run.errors, QByteArray());
    EXPECT_EQ(run.exitCode, 0);
}

// The copy accepts the quit event and stays: the send succeeded, the check
// after the wait finds it.
TEST_F(QuitTool, CopyThatStaysIsReportedAfterTheWait)
{
    const auto stays = launch(testApplication(QStringLiteral("Frestle Stays")));
    ASSERT_TRUE(stays);
    const ToolRun run = runTool();
    EXPECT_EQ(run.output, kSucceeded + kError);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(isRunning(*stays));
}

// A stopped copy never answers: its send times out and nothing is waited for.
TEST_F(QuitTool, CopyThatNeverAnswersFails)
{
    const auto frestle = launch(QStringLiteral(FRESTLE_APP));
    ASSERT_TRUE(frestle);
    const pid_t pid = pidOf(*frestle);
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    qputenv("FRESTLE_AE_DEFAULT_TIMEOUT_MS", "300");
    const ToolRun run = runTool();
    qunsetenv("FRESTLE_AE_DEFAULT_TIMEOUT_MS");
    ::kill(pid, SIGCONT);
    EXPECT_EQ(run.output, kFailed);
    EXPECT_EQ(run.exitCode, 1);
}

// One copy hangs, the other quits: a line each in walk order, then the hung
// one is still there after the wait.
TEST_F(QuitTool, MixedOutcomesAreReportedPerCopy)
{
    const auto hung = launch(QStringLiteral(FRESTLE_APP));
    const auto copy = launch(frestleCopy());
    ASSERT_TRUE(hung && copy);
    const pid_t pid = pidOf(*hung);
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    qputenv("FRESTLE_AE_DEFAULT_TIMEOUT_MS", "300");
    const ToolRun run = runTool();
    qunsetenv("FRESTLE_AE_DEFAULT_TIMEOUT_MS");
    ::kill(pid, SIGCONT);
    EXPECT_EQ(run.output, kFailed + kSucceeded + kError);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(isRunning(*copy));
}

// Help and version go to standard output; anything else is a usage error
// on standard error, and quits nothing.
TEST_F(QuitTool, ArgumentsAnswerAsCommandLineToolsDo)
{
    const auto frestle = launch(QStringLiteral(FRESTLE_APP));
    ASSERT_TRUE(frestle);
    const struct {
        QStringList arguments;
        int exitCode;
        QString outputStart;
        QByteArray errorsStart;
    } cases[] = {
        {{QStringLiteral("--help")}, 0, QStringLiteral("Usage: frestle-quit"), {}},
        {{QStringLiteral("--version")}, 0, QStringLiteral("frestle-quit 1."), {}},
        {{QStringLiteral("--help"), QStringLiteral("now")}, 0, QStringLiteral("Usage: frestle-quit"), {}},
        {{QStringLiteral("-q")}, 2, {}, "frestle-quit: unrecognized option '-q'\nTry 'frestle-quit --help'"},
        {{QStringLiteral("now")}, 2, {}, "frestle-quit: extra operand 'now'\n"},
        {{QStringLiteral("now"), QStringLiteral("--help")}, 2, {}, "frestle-quit: extra operand 'now'\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.arguments.join(QLatin1Char(' '))));
        const ToolRun run = runTool(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.output.startsWith(c.outputStart)) << qPrintable(run.output);
        EXPECT_EQ(run.output.isEmpty(), c.outputStart.isEmpty());
        EXPECT_TRUE(run.errors.startsWith(c.errorsStart)) << run.errors.constData();
        EXPECT_EQ(run.errors.isEmpty(), c.errorsStart.isEmpty());
    }
    EXPECT_TRUE(isRunning(*frestle));
}

} // namespace
