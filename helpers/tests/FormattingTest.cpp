#include "helpers/TNUtils/Formatting.h"

#include "platform/testing/NoticeRecorder.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

using namespace TNUtils;

TEST(SizeText, UnitsAboveOneEachWithItsPrecision)
{
    QLocale::setDefault(QLocale::c());
    const struct {
        quint64 size;
        const char *expected;
    } cases[] = {
        {0, "0 Bytes"},
        {1, "1 Bytes"},
        {1024, "1024 Bytes"},
        {1025, "1 KB"},
        {1536, "1 KB"},
        {1048575, "1023 KB"},
        {1048576, "1024 KB"},
        {1048577, "1.0 MB"},
        {1572864, "1.5 MB"},
        {1310720, "1.3 MB"}, // 1.25 MB: halfway rounds away from zero
        {1024ull * 1048576, "1024.0 MB"},
        {1024ull * 1048576 + 1, "1.0 GB"},
        {5ull * 1099511627776, "5.0 TB"},
        {4096ull * 1099511627776, "4096.0 TB"},
        {~quint64(0), "16777216.0 TB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tnFormattedStringWithSize(c.size), QString::fromLatin1(c.expected)) << c.size;
}

TEST(SizeText, TheUsersDecimalSeparatorAndNoGrouping)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(tnFormattedStringWithSize(1572864), QStringLiteral("1,5 MB"));
    EXPECT_EQ(tnFormattedStringWithSize(1024ull * 1048576), QStringLiteral("1024,0 MB"));
    EXPECT_EQ(tnFormattedStringWithSize(2048), QStringLiteral("2 KB"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(tnFormattedStringWithSize(1024ull * 1048576), QStringLiteral("1024.0 MB"));
    QLocale::setDefault(QLocale::c());
}

TEST(SystemErrorText, FieldsOfTheNumber)
{
    const struct {
        qint32 error;
        const char *expected;
    } cases[] = {
        {0, nullptr},
        {-1, "FFFFFFFF(sys=0000003F sub=00000FFF code=00003FFF=16383)"},
        {-43, "FFFFFFD5(sys=0000003F sub=00000FFF code=00003FD5=16341)"},
        {0x0400C005, "0400C005(sys=00000001 sub=00000003 code=00000005=5)"},
        {qint32(0x80000000), "80000000(sys=00000020 sub=00000000 code=00000000=0)"},
        {5, "00000005(sys=00000000 sub=00000000 code=00000005=5)"},
    };
    for (const auto &c : cases) {
        const std::optional<QString> expected = c.expected ? std::optional(QString::fromLatin1(c.expected)) : std::nullopt;
        EXPECT_EQ(tnDescriptionOfSystemErrorCode(c.error), expected) << c.error;
    }
}

const QUrl kFullUrl(QStringLiteral("http://user:secret@example.com:8080/dir/file;type=a?q=1#frag"));

TEST(URLComponents, EachComponentWithoutItsSeparators)
{
    const struct {
        CFURLComponentType component;
        const char *expected;
    } cases[] = {
        {kCFURLComponentScheme, "http"},
        {kCFURLComponentNetLocation, "user:secret@example.com:8080"},
        {kCFURLComponentPath, "/dir/file"},
        {kCFURLComponentResourceSpecifier, "//user:secret@example.com:8080/dir/file;type=a?q=1#frag"},
        {kCFURLComponentUser, "user"},
        {kCFURLComponentPassword, "secret"},
        {kCFURLComponentUserInfo, "user:secret"},
        {kCFURLComponentHost, "example.com"},
        {kCFURLComponentPort, "8080"},
        {kCFURLComponentParameterString, "type=a"},
        {kCFURLComponentQuery, "q=1"},
        {kCFURLComponentFragment, "frag"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tnComponent(kFullUrl, c.component), QString::fromLatin1(c.expected)) << c.component;
    EXPECT_EQ(tnComponent(QUrl(QStringLiteral("file:///tmp/x")), kCFURLComponentHost), std::nullopt);
    EXPECT_EQ(tnComponent(QUrl(QStringLiteral("file:///tmp/x")), kCFURLComponentQuery), std::nullopt);
    EXPECT_EQ(tnComponent(kFullUrl, CFURLComponentType(0)), std::nullopt);
}

TEST(URLComponents, DisplayingOneShowsItsSeparatorsAndNeverThePassword)
{
    const struct {
        QUrl url;
        CFURLComponentType component;
        std::optional<QString> returned;
        const char *line;
    } cases[] = {
        {kFullUrl, kCFURLComponentHost, QStringLiteral("example.com"),
         "Host: \"example.com\" including separators: \"@example.com:\""},
        {kFullUrl, kCFURLComponentQuery, QStringLiteral("q=1"), "Query: \"q=1\" including separators: \"?q=1#\""},
        {kFullUrl, kCFURLComponentPassword, QStringLiteral("secret"),
         "Password: \"********\" including separators: \":********@\""},
        {kFullUrl, kCFURLComponentNetLocation, QStringLiteral("user:secret@example.com:8080"),
         "NetLocation: \"user:********@example.com:8080\" including separators: \"://user:********@example.com:8080\""},
        {kFullUrl, kCFURLComponentUserInfo, QStringLiteral("user:secret"),
         "UserInfo: \"user:********\" including separators: \"://user:********@\""},
        {QUrl(QStringLiteral("file:///tmp/x")), kCFURLComponentHost, std::nullopt, "Host: Not found"},
        {QUrl(QStringLiteral("http://host:/")), kCFURLComponentPort, std::nullopt, "Port: Not found"}, // empty
    };
    for (const auto &c : cases) {
        platform::testing::NoticeRecorder log;
        EXPECT_EQ(tnDisplayComponent(c.url, c.component), c.returned) << c.line;
        EXPECT_EQ(log.logLines(), QStringList{QString::fromLatin1(c.line)});
    }
}

TEST(URLComponents, DisplayingAllListsEveryPartWithThePasswordMasked)
{
    platform::testing::NoticeRecorder log;
    tnDisplayComponents(kFullUrl);
    const QStringList expected = {
        "Components for url \"http://user:********@example.com:8080/dir/file;type=a?q=1#frag\":",
        "absoluteString: http://user:********@example.com:8080/dir/file;type=a?q=1#frag",
        "relativeString: http://user:********@example.com:8080/dir/file;type=a?q=1#frag",
        "baseURL: (null)",
        "absoluteURL: http://user:********@example.com:8080/dir/file;type=a?q=1#frag",
        "scheme: http",
        "resourceSpecifier: //user:********@example.com:8080/dir/file;type=a?q=1#frag",
        "host: example.com",
        "port: 8080",
        "user: user",
        "password: ********",
        "path: /dir/file;type=a",
        "fragment: frag",
        "parameterString: type=a",
        "query: q=1",
        "relativePath: /dir/file;type=a",
        "isFileURL: 0",
        "standardizedURL: http://user:********@example.com:8080/dir/file;type=a?q=1#frag",
    };
    EXPECT_EQ(log.logLines(), expected);
}

TEST(URLComponents, ALineBreakInAURLCannotMakeASecondLogLine)
{
    platform::testing::NoticeRecorder log;
    const QUrl url(QStringLiteral("file:///tmp/a%0Aforged: line%0D?x=%0A#%E2%80%A8"));
    tnDisplayComponents(url);
    tnDisplayComponent(url, kCFURLComponentPath);
    ASSERT_EQ(log.logLines().size(), 19);
    const QStringList lines = log.logLines();
    for (const QString &line : lines) {
        EXPECT_FALSE(line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r'))
                     || line.contains(QChar(0x2028)))
            << qPrintable(line);
    }
    EXPECT_EQ(log.logLines().at(11), QStringLiteral("path: /tmp/a%0Aforged: line%0D"));
    EXPECT_EQ(log.logLines().at(3), QStringLiteral("baseURL: (null)"));
    EXPECT_EQ(log.logLines().at(10), QStringLiteral("password: (null)"));
    EXPECT_EQ(log.logLines().at(16), QStringLiteral("isFileURL: 1"));
}

} // namespace
