/*
 * Turns paths into file URL descriptors and back, checking that odd names survive and that a URL
 * naming something other than a local absolute path gives no path at all. Both tests compare
 * through text(), so a missing path shows up as a word in the failure output.
 */
#include "platform/appleevents/FileURLDescriptors.h"

#include <gtest/gtest.h>

namespace {

using platform::fileURLDesc;
using platform::pathOfFileURLDesc;

// The quotes keep an empty path apart from no path.
std::string text(const std::optional<QString> &path)
{
    return path ? '"' + path->toStdString() + '"' : std::string("nothing");
}

AEDesc rawDesc(DescType type, const QByteArray &bytes)
{
    AEDesc desc;
    AECreateDesc(type, bytes, desc);
    return desc;
}

TEST(FileURLDescriptors, EveryNameComesBackAsItLeft)
{
    const QString paths[] = {
        QStringLiteral("/"),
        QStringLiteral("/tmp/a b"),
        QStringLiteral("/tmp/100% %41 sure"),
        QStringLiteral("/tmp/#hash?query&x=1;y"),
        QStringLiteral("/tmp/say \"hi\"/back\\slash"),
        QStringLiteral("/tmp/two\nlines\rand\ttabs"),
        QStringLiteral("/Volumes/Macintosh HD:Users:colon"),
        QStringLiteral("/tmp/Größe – 日本 \U0001F5D1"),
        QStringLiteral("/tmp/-leading/.hidden/~tilde"),
    };
    for (const QString &path : paths) {
        const AEDesc desc = fileURLDesc(path);
        EXPECT_EQ(desc.descriptorType, typeFileURL);
        // The bytes on the wire are plain ASCII, whatever the name holds.
        const QByteArray bytes = std::get<QByteArray>(desc.content);
        // Both ends matter: the lower bound shuts out spaces and control characters, and bytes of
        // 0x80 and above fail one of the two comparisons whether char is signed or not.
        EXPECT_TRUE(std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return c > ' ' && c < 127; })) << bytes.toStdString();
        EXPECT_EQ(text(pathOfFileURLDesc(desc)), text(path));
    }
}

TEST(FileURLDescriptors, OnlyLocalAbsolutePathsAreRead)
{
    // An escaped slash is refused because decoding it would split one name, a/b, into two path
    // components. Doubled leading slashes and a trailing one are folded instead of refused.
    const struct {
        AEDesc desc;
        std::optional<QString> path;
    } cases[] = {
        {fileURLDesc(QStringLiteral("//doubled/start")), QStringLiteral("/doubled/start")},
        {rawDesc(typeFileURL, "file:///tmp/folder/"), QStringLiteral("/tmp/folder")},
        {rawDesc(typeFileURL, "file://localhost/tmp/here"), QStringLiteral("/tmp/here")},
        {rawDesc(typeFileURL, "file:///tmp/a%2Fb"), std::nullopt},
        {rawDesc(typeFileURL, "file://server/share/x"), std::nullopt},
        {rawDesc(typeFileURL, "http://example.com/x"), std::nullopt},
        {rawDesc(typeFileURL, "relative/path"), std::nullopt},
        {rawDesc(typeFileURL, "file:///tmp/nul%00byte"), std::nullopt},
        {rawDesc(typeFileURL, "file:///tmp/bad%zzescape"), std::nullopt},
        {rawDesc(typeUnicodeText, "file:///tmp/x"), std::nullopt},
    };
    for (const auto &[desc, path] : cases)
        EXPECT_EQ(text(pathOfFileURLDesc(desc)), text(path)) << std::get<QByteArray>(desc.content).toStdString();
}

} // namespace
