#include "helpers/TNCoreUtils/LogFile.h"
#include "helpers/TNUtils/LogFile.h"

#include "platform/foundation/SystemObserver.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace TNCoreUtils;
using namespace TNUtils;

// Each test runs in a process of its own (CTest), with a temporary home.
class LogFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_savedHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(m_home.path()));
    }
    void TearDown() override { qputenv("HOME", m_savedHome); }

    // A bundle whose Info.plist has the given name and versions (absent when null).
    std::shared_ptr<NSBundle> bundle(const QString &name, const QString &shortVersion = QStringLiteral("1.2"),
                                     const QString &version = QStringLiteral("120"))
    {
        const QString path = m_home.path() + QStringLiteral("/Bundles/%1.app").arg(++m_bundles);
        QString entries;
        auto entry = [&entries](const char *key, const QString &value) {
            if (!value.isNull())
                entries += QStringLiteral("<key>%1</key><string>%2</string>")
                               .arg(QLatin1String(key), value.toHtmlEscaped());
        };
        entry("CFBundleName", name);
        entry("CFBundleShortVersionString", shortVersion);
        entry("CFBundleVersion", version);
        QDir().mkpath(path + QStringLiteral("/Contents"));
        QFile info(path + QStringLiteral("/Contents/Info.plist"));
        if (!info.open(QIODevice::WriteOnly))
            return nullptr;
        info.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>%1</dict></plist>\n")
                       .arg(entries)
                       .toUtf8());
        info.close();
        return NSBundle::bundleWithPath(path);
    }

    QString logs() const { return m_home.path() + QStringLiteral("/Library/Logs"); }

    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    QTemporaryDir m_home;
    QByteArray m_savedHome;
    int m_bundles = 0;
};

TEST_F(LogFileTest, TheFileIsNamedAfterTheApplicationInsideTheLogsFolder)
{
    const struct {
        const char *name;
        QString bundleName;
        std::optional<QString> suffix;
        std::optional<QString> fileName;
    } cases[] = {
        {"no suffix", QStringLiteral("Frestle"), std::nullopt, QStringLiteral("Frestle.log")},
        {"a suffix right after the name", QStringLiteral("Frestle"), QStringLiteral("-2"), QStringLiteral("Frestle-2.log")},
        {"separators stay in the folder", QStringLiteral("AC/DC"), QStringLiteral("/../../x"),
         QStringLiteral("AC:DC:..:..:x.log")},
        {"dots alone are a name", QStringLiteral(".."), std::nullopt, QStringLiteral("...log")},
        {"a NUL names no file", QStringLiteral("Frestle"), QStringLiteral("-") + QChar(u'\0'), std::nullopt},
        {"too long a name", QString(252, QLatin1Char('n')), std::nullopt, std::nullopt},
        {"just long enough", QString(251, QLatin1Char('n')), std::nullopt, QString(251, QLatin1Char('n')) + QStringLiteral(".log")},
        {"no name", QString(), std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        const std::shared_ptr<NSBundle> application = bundle(c.bundleName);
        ASSERT_TRUE(application) << c.name;
        const std::optional<QString> path = tnLogFilePathWithAppendingToName(*application, c.suffix);
        const std::optional<QString> expected =
            c.fileName ? std::optional(logs() + QLatin1Char('/') + *c.fileName) : std::nullopt;
        EXPECT_EQ(path, expected) << c.name;
    }
    EXPECT_TRUE(QFileInfo(logs()).isDir()); // made on first use, the user's alone
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFileInfo(logs()).permissions() & others, QFile::Permissions());
}

TEST_F(LogFileTest, NoPathWhenTheLogsFolderCannotBeMade)
{
    const std::shared_ptr<NSBundle> application = bundle(QStringLiteral("Frestle"));
    ASSERT_TRUE(application);
    QFile blocker(m_home.path() + QStringLiteral("/Library"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    EXPECT_EQ(tnLogFilePathWithAppendingToName(*application, std::nullopt), std::nullopt);
    EXPECT_EQ(tnCreateLogFileWithAppendingToName(*application, std::nullopt, true, true), std::nullopt);
}

TEST_F(LogFileTest, CreatingEmptiesOrKeepsAndWritesTheHeader)
{
    const std::shared_ptr<NSBundle> application = bundle(QStringLiteral("Frestle"));
    ASSERT_TRUE(application);
    const QRegularExpression header(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} Frestle 1\\.2 \\(120\\)\n$"));

    const std::optional<QString> path = tnCreateLogFileWithAppendingToName(*application, std::nullopt, false, false);
    ASSERT_TRUE(path);
    EXPECT_EQ(contents(*path), QByteArray());
    ASSERT_TRUE(tnLog(*path, "old line\n"));

    ASSERT_EQ(tnCreateLogFileWithAppendingToName(*application, std::nullopt, true, true), path);
    const QByteArray kept = contents(*path);
    ASSERT_TRUE(kept.startsWith("old line\n")) << kept.constData();
    EXPECT_TRUE(header.match(QString::fromLatin1(kept.mid(9))).hasMatch()) << kept.constData();

    ASSERT_EQ(tnCreateLogFileWithAppendingToName(*application, std::nullopt, false, true), path);
    EXPECT_TRUE(header.match(QString::fromLatin1(contents(*path))).hasMatch()) << contents(*path).constData();

    // Versions that are missing are written as missing, not left out.
    const std::shared_ptr<NSBundle> bare = bundle(QStringLiteral("Bare"), QString(), QString());
    const std::optional<QString> barePath = tnCreateLogFileWithAppendingToName(*bare, std::nullopt, false, true);
    ASSERT_TRUE(barePath);
    EXPECT_TRUE(contents(*barePath).endsWith(" Bare (null) ((null))\n")) << contents(*barePath).constData();
}

TEST_F(LogFileTest, LinesWithAndWithoutAuxiliaryInformation)
{
    const std::shared_ptr<NSBundle> application = bundle(QStringLiteral("Frestle"));
    const std::optional<QString> path = tnCreateLogFileWithAppendingToName(*application, std::nullopt, false, false);
    ASSERT_TRUE(path);
    ASSERT_TRUE(tnLogAux(*path, false, "Scanning %@...", QStringLiteral("/Applications")));
    ASSERT_TRUE(tnLog(*path, " %d found\n", 3));
    ASSERT_TRUE(tnLogAux(*path, true, "Quit %@ (pid %d)", QStringLiteral("Frestle"), 42));
    const QStringList lines = QString::fromLatin1(contents(*path)).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3) << contents(*path).constData();
    EXPECT_EQ(lines.at(0), QStringLiteral("Scanning /Applications... 3 found"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} Quit Frestle \\(pid 42\\)$"))
                    .match(lines.at(1))
                    .hasMatch())
        << qPrintable(lines.at(1));
    EXPECT_EQ(lines.at(2), QString());
}

TEST_F(LogFileTest, TextOutsideMacOSRomanIsWrittenWithoutLoss)
{
    const std::optional<QString> path = tnCreateLogFileWithAppendingToName(*bundle(QStringLiteral("Frestle")),
                                                                           std::nullopt, false, false);
    ASSERT_TRUE(path);
    ASSERT_TRUE(tnLog(*path, "%@|%@", QStringLiteral("caf\u00e9 \u20ac"), QStringLiteral("\u041c\u0438\u0440 C:\\dir")));
    EXPECT_EQ(contents(*path), QByteArray("caf\x8e \xdb|\\u{41C}\\u{438}\\u{440} C:\\\\dir"));
}

TEST_F(LogFileTest, TextThatConvertsIsWrittenByteForByte)
{
    const std::optional<QString> path = tnCreateLogFileWithAppendingToName(*bundle(QStringLiteral("Frestle")),
                                                                           std::nullopt, false, false);
    ASSERT_TRUE(path);
    ASSERT_TRUE(tnLog(*path, "%@|%@ \\u{41}", QStringLiteral("C:\\dir\\"), QStringLiteral("caf\u00e9")));
    EXPECT_EQ(contents(*path), QByteArray("C:\\dir\\|caf\x8e \\u{41}"));
}

TEST_F(LogFileTest, ALineBreakInAnArgumentNeverMakesALineOfItsOwn)
{
    const std::optional<QString> path = tnCreateLogFileWithAppendingToName(*bundle(QStringLiteral("Frestle")),
                                                                           std::nullopt, false, false);
    ASSERT_TRUE(path);
    const QString forged = QStringLiteral("x\n2024-01-01 00:00:00.000 Quit Frestle\r\u2028y");
    ASSERT_TRUE(tnLogAux(*path, true, "Opened %@ in %@ (%d)", forged, QVariant(QVariantList{1, 2}), 7));
    // The format's own line breaks are the caller's, and stay.
    ASSERT_TRUE(tnLog(*path, "one\ntwo %@\n", QStringLiteral("a\tb")));
    const QList<QByteArray> lines = contents(*path).split('\n');
    ASSERT_EQ(lines.size(), 4) << contents(*path).constData();
    EXPECT_TRUE(lines.at(0).endsWith(" Opened x%0A2024-01-01 00:00:00.000 Quit Frestle%0D%E2%80%A8y in "
                                     "(%0A    1,%0A    2%0A) (7)"))
        << lines.at(0).constData();
    EXPECT_EQ(lines.at(1), "one");
    EXPECT_EQ(lines.at(2), "two a%09b");
    EXPECT_EQ(lines.at(3), "");

    // The header's values are arguments too.
    const std::optional<QString> named = tnCreateLogFileWithAppendingToName(
        *bundle(QStringLiteral("Two\nLines"), QStringLiteral("1\n2")), std::nullopt, false, true);
    ASSERT_TRUE(named);
    EXPECT_EQ(contents(*named).count('\n'), 1) << contents(*named).constData();
    EXPECT_TRUE(contents(*named).endsWith(" Two%0ALines 1%0A2 (120)\n")) << contents(*named).constData();
}

TEST_F(LogFileTest, AFileThatCannotBeOpenedIsNoWriteAndNoWait)
{
    QDir().mkpath(logs() + QStringLiteral("/folder.log"));
    EXPECT_FALSE(tnOpenLogFileForPathWithAppending(logs() + QStringLiteral("/folder.log"), true));
    EXPECT_FALSE(tnLog(logs() + QStringLiteral("/folder.log"), "lost"));
    EXPECT_FALSE(tnLogAux(logs() + QStringLiteral("/missing folder/x.log"), true, "lost"));

    // A path with no file-system form is reported on one line of the system log.
    QStringList lines;
    platform::setSystemObserver([&lines](const platform::SystemNotice &notice) { lines << notice.text; });
    EXPECT_FALSE(tnOpenLogFileForPathWithAppending(QString(), true));
    EXPECT_FALSE(tnOpenLogFileForPathWithAppending(QStringLiteral("/tmp/a\nb") + QChar(u'\0'), true));
    platform::setSystemObserver({});
    EXPECT_EQ(lines, QStringList({"Unable to open logfile: ", "Unable to open logfile: /tmp/a%0Ab%00"}));
}

// A forced transient failure: the log is a FIFO, whose opening for writing
// waits for a reader; a signal interrupts that wait (EINTR) once, and only
// then does a reader come. The write arrives only if the opening was tried
// again.
class InterruptedOpening
{
public:
    InterruptedOpening()
    {
        struct sigaction action {};
        action.sa_handler = [](int) { s_interruptions.fetch_add(1); };
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0; // no SA_RESTART: the waiting open() fails with EINTR
        s_interruptions = 0;
        m_installed = ::sigaction(SIGUSR1, &action, &m_previous) == 0;
    }
    ~InterruptedOpening()
    {
        if (m_installed)
            ::sigaction(SIGUSR1, &m_previous, nullptr);
    }
    bool isInstalled() const { return m_installed; }
    static int interruptions() { return s_interruptions.load(); }

private:
    static inline std::atomic<int> s_interruptions{0};
    struct sigaction m_previous {};
    bool m_installed = false;
};

// The system call the thread waits in, -1 while it runs.
long waitingSystemCall(pid_t thread)
{
    QFile file(QStringLiteral("/proc/self/task/%1/syscall").arg(thread));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const long call = file.readAll().split(' ').value(0).trimmed().toLong(&ok);
    return ok ? call : -1;
}

bool waitUntil(const std::function<bool()> &condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST_F(LogFileTest, AnOpeningThatFailsForAMomentIsTriedAgain)
{
    const std::optional<QString> folder = userLogsFolder();
    ASSERT_TRUE(folder);
    const QString fifo = *folder + QStringLiteral("/waiting.log");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    InterruptedOpening interrupting;
    ASSERT_TRUE(interrupting.isInstalled());

    const pid_t writer = ::gettid();
    const pthread_t writerThread = ::pthread_self();
    QByteArray received;
    bool interruptedWhileWaiting = false;
    bool waitedAgain = false;
    std::thread reader([&] {
        const auto opening = [&] { return waitingSystemCall(writer) == SYS_openat; };
        interruptedWhileWaiting = waitUntil(opening) && ::pthread_kill(writerThread, SIGUSR1) == 0
            && waitUntil([] { return InterruptedOpening::interruptions() == 1; });
        waitedAgain = interruptedWhileWaiting && waitUntil(opening);
        // A reader comes in any case, so that a writer still waiting ends.
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | (waitedAgain ? 0 : O_NONBLOCK));
        char buffer[256];
        for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            received.append(buffer, n);
        if (fd >= 0)
            ::close(fd);
    });
    const bool written = tnLog(fifo, "after %d interruption", 1);
    reader.join();
    EXPECT_TRUE(interruptedWhileWaiting);
    EXPECT_TRUE(waitedAgain) << "the opening was not tried again";
    EXPECT_TRUE(written);
    EXPECT_EQ(received, "after 1 interruption");
    EXPECT_EQ(InterruptedOpening::interruptions(), 1);
}

TEST(LogTimeStamp, ShowsEveryFieldWithItsLeadingZeros)
{
    const struct {
        QDateTime time;
        const char *expected;
    } cases[] = {
        {QDateTime(QDate(2024, 3, 1), QTime(9, 5, 3, 7)), "2024-03-01 09:05:03.007"},
        {QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999)), "1999-12-31 23:59:59.999"},
        {QDateTime(QDate(2001, 1, 1), QTime(0, 0)), "2001-01-01 00:00:00.000"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(logTimeStamp(c.time), QString::fromLatin1(c.expected));
}

TEST(FormattedStringWithArguments, TwentyObjectArgumentsAndNeverMore)
{
    QVariantList many;
    for (int i = 1; i <= 25; ++i)
        many << QStringLiteral("e%1").arg(i);
    const struct {
        const char *format;
        QVariantList arguments;
        const char *expected;
    } cases[] = {
        {"%@ %@ %@", {QStringLiteral("a"), QStringLiteral("b")}, "a b (null)"},
        {"%@", {}, "(null)"},
        {"%d", {}, "0"}, // a nil argument is a zero to an integer conversion
        {"%d items", {QStringLiteral("many")}, "many items"},
        {"%20$@|%21$@", many, "e20|(null)"},
        {"%@%@%@%@%@%@%@%@%@%@%@%@%@%@%@%@%@%@%@%@|%@|%@", many,
         "e1e2e3e4e5e6e7e8e9e10e11e12e13e14e15e16e17e18e19e20|(null)|(null)"},
        {"no placeholders", many, "no placeholders"},
        {"100%%", {}, "100%"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tnFormattedStringWithArguments(QString::fromLatin1(c.format), c.arguments),
                  QString::fromLatin1(c.expected))
            << c.format;
}

} // namespace
