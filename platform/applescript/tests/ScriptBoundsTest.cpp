// What a script may build: each text within its limit, a run's values
// together within the run's memory, and a failed allocation as the
// "Out of memory." error rather than the end of the program.
#include "ScriptRun.h"

#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace platform::applescript;
using platform::applescript::testing::Outcome;
using platform::applescript::testing::runScript;

// Handlers that build large texts in a few steps: doubled(s, n) is s
// doubled n times; filled(n) is 2^(n+1) - 2 characters "x".
const QString kBuilders = QStringLiteral("on doubled(s, n)\n"
                                         "if n = 0 then return s\n"
                                         "return doubled(s & s, n - 1)\n"
                                         "end doubled\n"
                                         "on filled(n)\n"
                                         "if n = 0 then return \"\"\n"
                                         "return filled(n - 1) & doubled(\"x\", n)\n"
                                         "end filled\n");

void expectOutOfMemory(const QString &source, const Outcome &outcome, const QString &failingText)
{
    ASSERT_FALSE(outcome.ok()) << outcome;
    EXPECT_EQ(outcome.number(), -108);
    EXPECT_EQ(outcome.brief(), QStringLiteral("Out of memory."));
    const NSRange range = outcome.range();
    EXPECT_EQ(source.mid(range.location, range.length), failingText);
}

struct Bounded {
    const char *name;
    const char *body;
    const char *failingText; // the part of the source the error covers; null: the script succeeds
    const char *result;
};

TEST(ScriptBounds, TextOperationsKeepToTheTextLimit)
{
    const Bounded cases[] = {
        // 16 Mi + 1 quotes quote to four times as many characters.
        {"many quotes", "set s to doubled(\"'\", 24) & \"'\"\ncount of (quoted form of s)", "quoted form of s", nullptr},
        // Two characters short of the limit, and quotes around it: at the limit.
        {"at the limit", "count of (quoted form of filled(25))", nullptr, "67108864"},
        // One character more, a quote: four more.
        {"a quote past the limit", "set s to filled(25) & \"'\"\nquoted form of s", "quoted form of s", nullptr},
        {"concatenation", "set s to filled(25) & \"xy\"\ns & \"x\"", "s & \"x\"", nullptr},
        {"the quotes of a few", "quoted form of \"it's 'quoted'\"", nullptr, "'it'\\''s '\\''quoted'\\'''"},
    };
    for (const Bounded &c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = kBuilders + QString::fromUtf8(c.body);
        const Outcome outcome = runScript(source);
        if (c.failingText) {
            expectOutOfMemory(source, outcome, QString::fromUtf8(c.failingText));
            continue;
        }
        ASSERT_TRUE(outcome.ok()) << outcome;
        EXPECT_EQ(outcome.text(), QString::fromUtf8(c.result));
    }
}

// Lines "NAME & "1", NAME & "2", …" of count items.
QString distinctTexts(const char *name, int count)
{
    QStringList items;
    for (int i = 1; i <= count; ++i)
        items.append(QStringLiteral("%1 & \"%2\"").arg(QString::fromUtf8(name)).arg(i));
    return items.join(QStringLiteral(", "));
}

TEST(ScriptBounds, ARunHoldsAtMostItsMemoryAndGivesBackWhatItDrops)
{
    // 24 texts of 32 MiB each: more than the run may hold at once.
    const QString heldSource = kBuilders + QStringLiteral("set a to doubled(\"x\", 24)\nset l to {")
        + distinctTexts("a", 24) + QStringLiteral("}\ncount of l");
    const Outcome held = runScript(heldSource);
    ASSERT_FALSE(held.ok()) << held;
    EXPECT_EQ(held.number(), -108);
    EXPECT_EQ(held.brief(), QStringLiteral("Out of memory."));
    EXPECT_TRUE(heldSource.mid(held.range().location, held.range().length).startsWith(QStringLiteral("a & \"")))
        << held;

    // One text many times over is held once.
    QStringList shared(100, QStringLiteral("a"));
    Outcome outcome = runScript(kBuilders + QStringLiteral("set a to doubled(\"x\", 24)\nset l to {") + shared.join(u',')
                                + QStringLiteral("}\ncount of l"));
    EXPECT_EQ(outcome.text(), QStringLiteral("100")) << outcome;

    // 40 texts of 32 MiB made one after the other, each dropped before the
    // next: the run never holds more than two.
    QString oneAtATime = kBuilders + QStringLiteral("on grown(a)\nset b to a & \"x\"\nreturn count of b\nend grown\n"
                                                    "set a to doubled(\"x\", 24)\n");
    for (int i = 0; i < 40; ++i)
        oneAtATime += QStringLiteral("grown(a)\n");
    outcome = runScript(oneAtATime);
    EXPECT_EQ(outcome.text(), QString::number((1 << 24) + 1)) << outcome;
}

TEST(ScriptBounds, ATextHeldManyTimesIsQuotedAndReturnedWithinBounds)
{
    // A list that holds one 32 MiB text a hundred times: 3.2 GB written out.
    QStringList shared(100, QStringLiteral("a"));
    const QString list = kBuilders + QStringLiteral("set a to doubled(\"x\", 24)\nset l to {") + shared.join(u',')
        + QStringLiteral("}\n");

    // Messages quote the start of it.
    Outcome outcome = runScript(list + QStringLiteral("item 200 of l"));
    ASSERT_FALSE(outcome.ok()) << outcome;
    EXPECT_EQ(outcome.number(), -1728);
    EXPECT_TRUE(outcome.brief().startsWith(QStringLiteral("Can’t get item 200 of {\"xxx"))) << outcome.brief().left(100).toStdString();
    EXPECT_LE(outcome.brief().size(), 1100); // a thousand characters of the list, and the words

    // Its descriptor, as the result or as a command's parameter, would be
    // far larger than any descriptor made of a value; the command fails
    // before an application is looked for.
    const char *uses[] = {"l", "tell application \"No Such Application\" to open l"};
    for (const char *use : uses) {
        SCOPED_TRACE(use);
        outcome = runScript(list + QString::fromUtf8(use));
        ASSERT_FALSE(outcome.ok());
        EXPECT_EQ(outcome.number(), -108);
        EXPECT_EQ(outcome.brief(), QStringLiteral("Out of memory."));
    }
}

// The script's outcome in a child process whose address space may grow by
// at most extraBytes: its error number, 0 with its result when it
// succeeded, or the signal that ended it.
struct LimitedOutcome {
    int number = 0;
    QString text;
    int signal = 0;
};

qsizetype addressSpaceInUse()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

LimitedOutcome runWithMemoryLimit(const QString &source, qsizetype extraBytes)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return {};
    const qsizetype inUse = addressSpaceInUse();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        ::alarm(120); // a hang ends the child instead of the test run
        const rlimit limit{rlim_t(inUse + extraBytes), rlim_t(inUse + extraBytes)};
        ::setrlimit(RLIMIT_AS, &limit);
        // An exception that leaves the engine ends a program, as it would
        // end any program that runs scripts.
        Outcome outcome;
        try {
            outcome = runScript(source);
        } catch (...) {
            std::abort();
        }
        const QByteArray report = QByteArray::number(outcome.ok() ? 0 : outcome.number()) + ' ' + outcome.text().left(100).toUtf8();
        (void)!::write(channel[1], report.constData(), size_t(report.size()));
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray report;
    char buffer[256];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, got);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    LimitedOutcome outcome;
    if (WIFSIGNALED(status))
        outcome.signal = WTERMSIG(status);
    const qsizetype space = report.indexOf(' ');
    outcome.number = report.left(space).toInt();
    outcome.text = QString::fromUtf8(report.mid(space + 1));
    return outcome;
}

struct UnderLimit {
    const char *name;
    qsizetype extraMiB; // what the process may take beyond what it has
    const char *body;
    int number;
    const char *result;
};

TEST(ScriptBounds, UnderAMemoryLimitAScriptFailsAsOutOfMemoryInsteadOfEndingTheProgram)
{
    const UnderLimit cases[] = {
        // Six texts of 64 MiB: within the run's bound, beyond what this
        // process may take.
        {"texts the process has no room for", 256, "set a to doubled(\"x\", 25)\nset l to {a & 1, a & 2, a & 3, a & 4, a & 5, a & 6}\ncount of l",
         -108, ""},
        // 16 Mi names of one letter on disk "a": "/Volumes/a/" and the rest,
        // made in a few copies of the text's size.
        {"a path of many names", 448, "set p to doubled(\"a:\", 24)\ncount of (POSIX path of p)", 0, "33554441"},
    };
    for (const UnderLimit &c : cases) {
        SCOPED_TRACE(c.name);
        const LimitedOutcome outcome = runWithMemoryLimit(kBuilders + QString::fromUtf8(c.body), c.extraMiB << 20);
        EXPECT_EQ(outcome.signal, 0);
        EXPECT_EQ(outcome.number, c.number) << outcome.text.toStdString();
        EXPECT_EQ(outcome.text, QString::fromUtf8(c.result));
    }
}

} // namespace

namespace {

// The default time-out of a waiting send, shortened for a test, as the
// tests of applications shorten it.
class ShortTimeOut
{
public:
    explicit ShortTimeOut(const char *milliseconds)
        : m_saved(qgetenv("FRESTLE_AE_DEFAULT_TIMEOUT_MS"))
        , m_wasSet(qEnvironmentVariableIsSet("FRESTLE_AE_DEFAULT_TIMEOUT_MS"))
    {
        qputenv("FRESTLE_AE_DEFAULT_TIMEOUT_MS", milliseconds);
    }
    ~ShortTimeOut()
    {
        if (m_wasSet)
            qputenv("FRESTLE_AE_DEFAULT_TIMEOUT_MS", m_saved);
        else
            qunsetenv("FRESTLE_AE_DEFAULT_TIMEOUT_MS");
    }

private:
    QByteArray m_saved;
    bool m_wasSet;
};

} // namespace

// A loop that never ends, or handlers that call themselves twice each
// time, stop once the run has taken the time a program would wait for an
// application's answer; a loop that builds ever more stops at the memory
// bound first. Either way the program that runs the script goes on.
TEST(ScriptBounds, LoopsStayWithinTheRunsTimeAndMemory)
{
    const QString growing = QStringLiteral("set s to \"x\"\nrepeat\nset s to s & s\nend repeat");
    expectOutOfMemory(growing, runScript(growing), QStringLiteral("s & s"));

    const ShortTimeOut timeOut("300");
    const struct {
        const char *source;
        int number;
        const char *brief;
        const char *failingText;
    } cases[] = {
        {"repeat\nend repeat", -1712, "The script ran longer than 0.3 seconds.", "repeat\nend repeat"},
        {"set n to 0\nrepeat while n ≥ 0\nset n to n + 1\nend repeat", -1712, "The script ran longer than 0.3 seconds.",
         "repeat while n ≥ 0\nset n to n + 1\nend repeat"},
        {"on f(n)\nif n = 0 then return 0\nreturn f(n - 1) + f(n - 1)\nend f\nf(60)", -1712,
         "The script ran longer than 0.3 seconds.", "f(n - 1)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        const QString source = QString::fromUtf8(c.source);
        const Outcome outcome = runScript(source);
        ASSERT_FALSE(outcome.ok()) << outcome;
        EXPECT_EQ(outcome.number(), c.number);
        EXPECT_EQ(outcome.brief(), QString::fromUtf8(c.brief));
        const NSRange range = outcome.range();
        EXPECT_EQ(source.mid(range.location, range.length), QString::fromUtf8(c.failingText));
    }
}
