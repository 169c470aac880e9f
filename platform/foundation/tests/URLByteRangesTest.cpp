#include "platform/foundation/URLByteRanges.h"

#include <gtest/gtest.h>

namespace {

struct Expected {
    CFURLComponentType component;
    const char *text;          // nullptr: not found
    const char *withSeparators; // for a missing one: the text before the insertion point
};

void check(const char *url, std::initializer_list<Expected> expectations)
{
    const QByteArray bytes(url);
    for (const Expected &e : expectations) {
        CFRange with;
        const CFRange range = platform::byteRangeForComponent(bytes, e.component, &with);
        if (!e.text) {
            EXPECT_EQ(range, CFRange{}) << url << " component " << e.component;
            EXPECT_EQ(with.length, 0) << url << " component " << e.component;
            EXPECT_EQ(bytes.left(with.location), QByteArray(e.withSeparators)) << url << " component " << e.component;
            continue;
        }
        ASSERT_NE(range.location, kCFNotFound) << url << " component " << e.component;
        EXPECT_EQ(bytes.mid(range.location, range.length), QByteArray(e.text)) << url << " component " << e.component;
        EXPECT_EQ(bytes.mid(with.location, with.length), QByteArray(e.withSeparators))
            << url << " component " << e.component;
    }
}

TEST(URLByteRanges, EveryComponentOfAFullURL)
{
    check("http://user:secret@example.com:8080/dir/file;type=a?q=1&r=2#frag",
          {
              {kCFURLComponentScheme, "http", "http://"},
              {kCFURLComponentNetLocation, "user:secret@example.com:8080", "://user:secret@example.com:8080"},
              {kCFURLComponentPath, "/dir/file", "/dir/file;"},
              {kCFURLComponentResourceSpecifier, "//user:secret@example.com:8080/dir/file;type=a?q=1&r=2#frag",
               "://user:secret@example.com:8080/dir/file;type=a?q=1&r=2#frag"},
              {kCFURLComponentUser, "user", "://user:"},
              {kCFURLComponentPassword, "secret", ":secret@"},
              {kCFURLComponentUserInfo, "user:secret", "://user:secret@"},
              {kCFURLComponentHost, "example.com", "@example.com:"},
              {kCFURLComponentPort, "8080", ":8080"},
              {kCFURLComponentParameterString, "type=a", ";type=a?"},
              {kCFURLComponentQuery, "q=1&r=2", "?q=1&r=2#"},
              {kCFURLComponentFragment, "frag", "#frag"},
          });
}

TEST(URLByteRanges, MissingComponentsAndTheirPlaces)
{
    check("file:///tmp/a%20b",
          {
              {kCFURLComponentScheme, "file", "file://"}, // reaches to the path, which starts with "/"
              {kCFURLComponentHost, nullptr, "file"},
              {kCFURLComponentNetLocation, nullptr, "file"},
              {kCFURLComponentPath, "/tmp/a%20b", ":///tmp/a%20b"},
              {kCFURLComponentQuery, nullptr, "file:///tmp/a%20b"},
          });
    check("http://example.com",
          {
              {kCFURLComponentHost, "example.com", "://example.com"},
              {kCFURLComponentPort, nullptr, "http://example.com"},
              {kCFURLComponentUser, nullptr, "http"},
              {kCFURLComponentPath, "", ""},
          });
    check("http://host:/?#",
          {
              {kCFURLComponentPort, "", ":"},
              {kCFURLComponentQuery, "", "?#"},
              {kCFURLComponentFragment, "", "#"},
          });
}

TEST(URLByteRanges, LiteralsOpaqueAndRelativeURLs)
{
    check("http://[::1]:80/x",
          {
              {kCFURLComponentHost, "::1", "://[::1]:"},
              {kCFURLComponentPort, "80", "]:80"},
          });
    check("mailto:someone@example.com?subject=hi",
          {
              {kCFURLComponentScheme, "mailto", "mailto:"},
              {kCFURLComponentResourceSpecifier, "someone@example.com?subject=hi", ":someone@example.com?subject=hi"},
              {kCFURLComponentPath, nullptr, "mailto"},
              {kCFURLComponentQuery, nullptr, "mailto"},
          });
    check("dir/file?x",
          {
              {kCFURLComponentScheme, nullptr, ""},
              {kCFURLComponentPath, "dir/file", "dir/file?"},
              {kCFURLComponentResourceSpecifier, "dir/file?x", "dir/file?x"},
          });
    check("", {{kCFURLComponentPath, "", ""}, {kCFURLComponentScheme, nullptr, ""}});
}

TEST(URLByteRanges, CountsInTheFullyEncodedForm)
{
    const QUrl url(QStringLiteral("http://h\u00e9st/a b\nc"));
    EXPECT_EQ(CFURLGetBytes(url), QByteArray("http://xn--hst-bma/a%20b%0Ac"));
    const CFRange path = CFURLGetByteRangeForComponent(url, kCFURLComponentPath, nullptr);
    EXPECT_EQ(path, (CFRange{18, 10}));
    EXPECT_EQ(CFURLGetByteRangeForComponent(url, CFURLComponentType(13), nullptr), CFRange{});
    EXPECT_EQ(CFURLGetBytes(QUrl()), QByteArray());
}

} // namespace
