/*
 * Checks how version texts are read, shortened and compared, and how a bundle's version is found.
 * Parsing is the base: the expected results of trimming and comparing follow from the same three
 * numbers, with missing ones counted as zero. So "beta" is 0, 0, 0, trims to "0.0" and sorts
 * before "0.0.1". The bundle test writes small property lists into a scratch folder and reads them
 * back through the path of the bundle.
 */
#include "helpers/TNUtils/Versions.h"

#include "platform/files/tests/ScratchFolder.h"
#include "platform/foundation/SystemObserver.h"

#include "platform/files/tests/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using namespace TNUtils;

TEST(Versions, TextsParseToThreeNumbers)
{
    const struct {
        const char *text;
        qint32 major, minor, subminor;
    } cases[] = {
        {"1.2.3", 1, 2, 3},
        {"rel1.2b3", 1, 2, 0}, // letters before the first digit go; the subminor is missing
        {"1.2b3.4", 1, 2, 4}, // "2b3" reads as 2
        {"beta", 0, 0, 0},
        {"", 0, 0, 0},
        {"7", 7, 0, 0},
        {"1.2.3.4.5", 1, 2, 3},
        {"v10.0.1-rc2", 10, 0, 1},
        {" 4. 5", 4, 5, 0},
        {"1..3", 1, 0, 3},
        {"99999999999.1", 2147483647, 1, 0}, // saturates
        {"-3.2", 3, 2, 0}, // the sign lies before the first digit
    };
    for (const auto &c : cases) {
        // No row expects -1, so a number that the parser failed to write would show up, even where
        // zero is expected.
        qint32 major = -1, minor = -1, subminor = -1;
        tnParseVersionToMajor(QString::fromUtf8(c.text), &major, &minor, &subminor);
        EXPECT_EQ(major, c.major) << c.text;
        EXPECT_EQ(minor, c.minor) << c.text;
        EXPECT_EQ(subminor, c.subminor) << c.text;
    }
}

// The first two numbers are kept even when they are zero, and the third only if it is not zero and
// three are allowed: "1.2.0" gives "1.2", and "7" gives "7.0". Letters are lost on the way, as in
// "2.0b1".
TEST(Versions, TrimmingKeepsTwoOrThreeNumbers)
{
    const struct {
        const char *text;
        qint32 maxNumbers;
        const char *trimmed;
    } cases[] = {
        {"1.2.0", 3, "1.2"},
        {"1.2.3", 3, "1.2.3"},
        {"1.2.3", 2, "1.2"},
        {"7", 3, "7.0"},
        {"beta", 3, "0.0"},
        {"2.0b1", 3, "2.0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tnTrimmedVersion(QString::fromUtf8(c.text), c.maxNumbers), QString::fromUtf8(c.trimmed)) << c.text;
    EXPECT_EQ(tnTrimmedVersion(QStringLiteral("1.2.3")), QStringLiteral("1.2.3"));

    QList<platform::SystemNotice> notices;
    // The observer holds a reference to the local list, so it must be taken away again before the
    // list goes out of scope.
    platform::setSystemObserver([&](const platform::SystemNotice &notice) { notices.append(notice); });
    // Only two and three are accepted as limits. The values tried lie just outside on both sides,
    // and each gives no version and one log line.
    EXPECT_FALSE(tnTrimmedVersion(QStringLiteral("1.2.3"), 4).has_value());
    EXPECT_FALSE(tnTrimmedVersion(QStringLiteral("1.2.3"), 1).has_value());
    platform::setSystemObserver({});
    const auto line = [](const char *text) {
        return platform::SystemNotice {platform::SystemNotice::Kind::LogLine, QString::fromUtf8(text)};
    };
    EXPECT_EQ(notices, (QList<platform::SystemNotice> {
                           line("-[NSString(TNUtils) tnTrimmedVersion:]: ERROR: Not implemented for maxNumbers = 4"),
                           line("-[NSString(TNUtils) tnTrimmedVersion:]: ERROR: Not implemented for maxNumbers = 1"),
                       })) << "one log line each, no beep";
}

// Numbers are compared as numbers, so 1.10 is newer than 1.9. "1.2b3.4" reads as 1, 2, 4 and so
// comes after 1.2.3, while "rel1.2b3" reads as 1, 2, 0 and equals "1.2".
TEST(Versions, ComparedNumberByNumber)
{
    const struct {
        const char *version;
        const char *other;
        qint32 order;
    } cases[] = {
        {"1.10", "1.9", 1},
        {"1.9", "1.10", -1},
        {"1.2", "1.2.0", 0},
        {"2.0", "1.99.99", 1},
        {"rel1.2b3", "1.2", 0},
        {"1.2b3.4", "1.2.3", 1},
        {"beta", "0.0.1", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tnVersionCompare(QString::fromUtf8(c.version), QString::fromUtf8(c.other)), c.order) << c.version << " " << c.other;
}

TEST(Versions, ABundlesVersionComesFromItsInformation)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.isValid());
    // Writes an information file with just the given keys and returns the bundle's path. It is
    // called while the table below is built, so the files exist before the loop starts.
    const auto bundle = [&](const char *name, const char *keys) {
        scratch.makeFile(QString::fromUtf8(name) + QStringLiteral("/Contents/Info.plist"),
            QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>") + keys + "</dict></plist>");
        return scratch.path(QString::fromUtf8(name));
    };
    // CFBundleVersion wins over the older pair of keys, and its value is trimmed. The pair counts
    // only when both halves are there: 3 and 5 give "3.5", be they integers or strings, while a
    // major version alone gives nothing.
    const struct {
        QString path;
        std::optional<QString> version;
    } cases[] = {
        {bundle("Plain.app", "<key>CFBundleVersion</key><string>2.1.0</string>"), QStringLiteral("2.1")},
        {bundle("Three.app", "<key>CFBundleVersion</key><string>1.4.2</string><key>IFMajorVersion</key><string>9</string>"),
            QStringLiteral("1.4.2")},
        {bundle("Old.app", "<key>IFMajorVersion</key><integer>3</integer><key>IFMinorVersion</key><string>5</string>"),
            QStringLiteral("3.5")},
        {bundle("Half.app", "<key>IFMajorVersion</key><string>3</string>"), std::nullopt},
        {bundle("None.app", "<key>CFBundleName</key><string>None</string>"), std::nullopt},
        {scratch.path("Missing.app"), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tnVersionOfPath(c.path), c.version) << c.path.toStdString();
}

} // namespace
