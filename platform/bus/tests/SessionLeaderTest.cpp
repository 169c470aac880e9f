// A log-out asks the leader of the private session it runs in, and no other
// process, to end the session.
#include "platform/bus/PrivateSession.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

using platform::endPrivateSession;
using platform::kSessionLeaderVariable;

// The process's start time in clock ticks, field 22 of its stat line, or an empty array when the
// file cannot be opened. The program name, field 2, may itself contain spaces and parentheses, so
// splitting begins after the last ')'. What is left starts at field 3, which puts field 22 at
// index 19.
QByteArray startTimeOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 1).simplified().split(' ').value(19);
}

TEST(SessionLeader, OnlyTheLiveLeaderOfTheCallersOwnSessionIsAsked)
{
    // QCoreApplication keeps references to argc and argv, so they must live as long as it does,
    // beyond this test.
    static int argc = 1;
    static char name[] = "platform_bus_tests";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    QString error;
    // Outside a private session there is nobody to ask, whatever the
    // environment names (this test may itself run inside a desktop).
    const QByteArray outerSession = qgetenv(platform::kPrivateSessionVariable.constData());
    // Removed only for this one call and put back if it was set, as the later steps start from the
    // outer environment.
    qunsetenv(platform::kPrivateSessionVariable.constData());
    EXPECT_FALSE(endPrivateSession(&error));
    if (!outerSession.isNull())
        qputenv(platform::kPrivateSessionVariable.constData(), outerSession);

    std::unique_ptr<platform::PrivateSession> session = platform::PrivateSession::start(QString(), &error);
    ASSERT_TRUE(session) << error.toStdString();

    QProcess leader;
    leader.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    ASSERT_TRUE(leader.waitForStarted());
    const QByteArray started = startTimeOf(leader.processId());
    ASSERT_FALSE(started.isEmpty());

    // Each entry spoils one thing about the leader variable. The second, for instance, names a
    // live pid but gives 1 as its start time, which is not the one the process has.
    const struct {
        const char *what;
        QByteArray leaderVariable; // empty: none
    } refused[] = {
        {"no leader", {}},
        {"a pid used again by another process", QByteArray::number(leader.processId()) + " 1"},
        {"the caller itself", QByteArray::number(::getpid()) + ' ' + startTimeOf(::getpid())},
        {"init", "1 " + startTimeOf(1)},
        {"no start time", QByteArray::number(leader.processId())},
        {"not a number", "leader " + started},
    };
    for (const auto &[what, variable] : refused) {
        SCOPED_TRACE(what);
        if (variable.isEmpty())
            qunsetenv(kSessionLeaderVariable.constData());
        else
            qputenv(kSessionLeaderVariable.constData(), variable);
        // Cleared so that a reason left by the previous case cannot satisfy the check below.
        error.clear();
        EXPECT_FALSE(endPrivateSession(&error));
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(leader.state(), QProcess::Running);

    // A session started inside this one has no leader of its own.
    session->setLeader();
    const QByteArray ours = qgetenv(kSessionLeaderVariable.constData());
    EXPECT_EQ(ours, QByteArray::number(::getpid()) + ' ' + startTimeOf(::getpid()));
    {
        // Starting the inner session hides the outer leader's variable; leaving the block destroys
        // that session, which must bring the variable back unchanged.
        const std::unique_ptr<platform::PrivateSession> inner = platform::PrivateSession::start(QString(), &error);
        ASSERT_TRUE(inner) << error.toStdString();
        EXPECT_FALSE(qEnvironmentVariableIsSet(kSessionLeaderVariable.constData()));
        EXPECT_FALSE(endPrivateSession(&error));
    }
    EXPECT_EQ(qgetenv(kSessionLeaderVariable.constData()), ours);

    // Set by hand to name the sleeping process, because setLeader named this test, which the
    // request must not signal.
    qputenv(kSessionLeaderVariable.constData(), QByteArray::number(leader.processId()) + ' ' + started);
    EXPECT_TRUE(endPrivateSession(&error)) << error.toStdString();
    ASSERT_TRUE(leader.waitForFinished(10000));
    // QProcess reports death by a signal as a crash, with the signal's number as the exit code.
    EXPECT_EQ(leader.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(leader.exitCode(), SIGTERM);

}

} // namespace
