#include "helpers/TNCoreUtils/LogFile.h"
#include "helpers/TNUtils/LogFile.h"

#include "platform/foundation/SystemObserver.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
