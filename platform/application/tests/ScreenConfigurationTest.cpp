/*
 * Feeds texts to the parser and compares what comes back with tables. An accepted text must give
 * the exact frames and visible frames and no error; a rejected one must give no screens and a
 * message containing the expected part. A generated row of screens tests the limit on their number
 * from both sides. The messages are matched by wording, so rewording one in the parser means
 * changing it here too.
 */
#include "platform/application/ScreenConfiguration.h"

#include "platform/application/tests/GeometryPrinting.h"

#include <gtest/gtest.h>

namespace {

using platform::parseScreenConfiguration;

// Takes the visible frame ready-made, so the expected values are written out in the tables and do
// not repeat the parser's arithmetic.
NSScreen screen(float x, float y, float width, float height, const NSRect &visibleFrame)
{
    return NSScreen(NSMakeRect(x, y, width, height), visibleFrame);
}

TEST(ScreenConfiguration, AcceptsScreensMenuBarAndDock)
{
    struct Case {
        const char *text;
        QList<NSScreen> screens;
    };
    // Several rows sit on a limit. "1x23" is the lowest main screen that the default menu bar
    // leaves visible, 23 - 22 = 1, and "8192x8192" uses up the whole desktop area. The row with
    // both options gives 900 - 60 - 24 = 816 and has the Dock first, as the order is free. A
    // second screen loses no height to a menu bar: "dock=right:64" only narrows it, 1280 - 64 =
    // 1216.
    const Case cases[] = {
        {"1440x900", {screen(0, 0, 1440, 900, NSMakeRect(0, 0, 1440, 878))}},
        {"1440x900@0,0", {screen(0, 0, 1440, 900, NSMakeRect(0, 0, 1440, 878))}},
        {"1440x900+menubar=0", {screen(0, 0, 1440, 900, NSMakeRect(0, 0, 1440, 900))}},
        {"1440x900+dock=bottom:60", {screen(0, 0, 1440, 900, NSMakeRect(0, 60, 1440, 818))}},
        {"1440x900+dock=left:50", {screen(0, 0, 1440, 900, NSMakeRect(50, 0, 1390, 878))}},
        {"1440x900+dock=right:50", {screen(0, 0, 1440, 900, NSMakeRect(0, 0, 1390, 878))}},
        {"1440x900+dock=bottom:60+menubar=24", {screen(0, 0, 1440, 900, NSMakeRect(0, 60, 1440, 816))}},
        {"1x23", {screen(0, 0, 1, 23, NSMakeRect(0, 0, 1, 1))}},
        {"8192x8192", {screen(0, 0, 8192, 8192, NSMakeRect(0, 0, 8192, 8170))}},
        // Two 8K screens side by side: 15360x4320 points.
        {"7680x4320,7680x4320@7680,0",
            {screen(0, 0, 7680, 4320, NSMakeRect(0, 0, 7680, 4298)),
                screen(7680, 0, 7680, 4320, NSMakeRect(7680, 0, 7680, 4320))}},
        {"1440x900,1280x1024@1440,-124",
            {screen(0, 0, 1440, 900, NSMakeRect(0, 0, 1440, 878)),
                screen(1440, -124, 1280, 1024, NSMakeRect(1440, -124, 1280, 1024))}},
        {"1440x900+menubar=30,1280x1024@-1280,100+dock=right:64",
            {screen(0, 0, 1440, 900, NSMakeRect(0, 0, 1440, 870)),
                screen(-1280, 100, 1280, 1024, NSMakeRect(-1280, 100, 1216, 1024))}},
        // Screens that touch do not overlap.
        {"1024x768,1024x768@0,768,800x600@-800,-32768",
            {screen(0, 0, 1024, 768, NSMakeRect(0, 0, 1024, 746)),
                screen(0, 768, 1024, 768, NSMakeRect(0, 768, 1024, 768)),
                screen(-800, -32768, 800, 600, NSMakeRect(-800, -32768, 800, 600))}},
    };
    for (const Case &c : cases) {
        const platform::ScreenConfiguration configuration = parseScreenConfiguration(QString::fromUtf8(c.text));
        // Checked as well as the screens, so that a text rejected by mistake shows the parser's
        // reason in the failure.
        EXPECT_EQ(configuration.error, QString()) << c.text;
        EXPECT_EQ(configuration.screens, c.screens) << c.text;
    }
}

// Where a reason begins with "screen 2:", the row also checks that the right screen is blamed.
TEST(ScreenConfiguration, RejectsBadTextsWithAReason)
{
    struct Case {
        const char *text;
        const char *reason; // a part of the expected message
    };
    // Sizes that just fail: "dock=bottom:878" leaves 900 - 22 - 878 = 0, and "1x22" leaves 22 - 22
    // = 0. The span rows count from the outermost edges: a 1x1 screen at -32768,-32768 beside
    // "1x23" gives 1 + 32768 = 32769 across and 23 + 32768 = 32791 up. The 23-digit width is too
    // long even for 64 bits.
    const Case cases[] = {
        {"", "empty"},
        {"1440", "screen 1: expected \"x\" between width and height at the end"},
        {"1440x", "expected a height at the end"},
        {"x900", "expected a width at \"x900\""},
        {"-1440x900", "expected a width"},
        {" 1440x900", "expected a width"},
        {"1440X900", "expected \"x\""},
        {"1440x900 ", "expected \",\" or \"+\" at \" \""},
        {"1440x900;1280x1024@1440,0", "expected \",\" or \"+\""},
        {"1440x900\xC3\xA9", "expected \",\" or \"+\""},
        {"0x900", "a width must be 1 to 8192"},
        {"1440x8193", "a height must be 1 to 8192"},
        {"32767x32767", "a width must be 1 to 8192"},
        {"99999999999999999999999x900", "a width must be 1 to 8192"},
        {"1440x900,", "screen 2: expected a width at the end"},
        {"1440x900,1280x1024", "screen 2: expected an origin \"@x,y\""},
        {"1440x900@10,0", "the main screen's origin is 0,0"},
        {"1440x900,1280x1024@1440", "expected \",\" between origin x and y"},
        {"1440x900,1280x1024@1440,-", "expected an origin y"},
        {"1440x900,1280x1024@32768,0", "an origin x must be -32768 to 32767"},
        {"1440x900,1280x1024@1000,0", "screen 2: the frame overlaps screen 1"},
        {"1440x900+", "expected \"menubar=\" or \"dock=\""},
        {"1440x900+size=3", "expected \"menubar=\" or \"dock=\""},
        {"1440x900,1280x1024@1440,0+menubar=22", "screen 2: only the main screen has a menu bar"},
        {"1440x900+menubar=22+menubar=22", "\"menubar\" is given twice"},
        {"1440x900+menubar=-1", "expected a menu bar height"},
        {"1440x900+dock=top:60", "expected a Dock edge"},
        {"1440x900+dock=bottom", "expected \":\" before the Dock's depth"},
        {"1440x900+dock=bottom:0", "a Dock depth must be 1 to 8192"},
        {"1440x900+dock=bottom:60+dock=left:60", "there is only one Dock"},
        {"1440x900+dock=bottom:60,1280x1024@1440,0+dock=left:60", "screen 2: there is only one Dock"},
        {"1440x900+dock=left:1440", "leave nothing visible"},
        {"1440x900+dock=bottom:878", "leave nothing visible"},
        {"1x22", "leave nothing visible"},
        // A picture of the desktop covers the rectangle around the screens.
        {"8192x8192,1x1@8192,0", "the screens span 8193x8192 points; a desktop spans at most 67108864 points"},
        {"1x23,1x1@32767,32767", "the screens span 32768x32768 points"},
        {"1x23,1x1@-32768,-32768", "the screens span 32769x32791 points"},
    };
    for (const Case &c : cases) {
        // The bytes C3 A9 in one row are a single accented letter in UTF-8, so the texts must be
        // decoded as UTF-8.
        const platform::ScreenConfiguration configuration = parseScreenConfiguration(QString::fromUtf8(c.text));
        // A rejected text must not leave the screens read before the error: "1440x900," has a good
        // first screen and still gives an empty list.
        EXPECT_TRUE(configuration.screens.isEmpty()) << c.text;
        EXPECT_TRUE(configuration.error.contains(QString::fromUtf8(c.reason)))
            << c.text << " gave: " << configuration.error.toStdString();
    }
}

TEST(ScreenConfiguration, TakesAtMostSixteenScreens)
{
    // A row of 10x100 screens, each to the right of the one before.
    const auto row = [](int count) {
        // The main screen needs no origin. The others start at 10, 20 and so on, each touching the
        // one before without overlapping it.
        QString text = QStringLiteral("10x100");
        for (int i = 1; i < count; ++i)
            text += QStringLiteral(",10x100@%1,0").arg(i * 10);
        return text;
    };
    // Sixteen screens span only 160x100 points, so the area limit plays no part and the count
    // alone decides.
    EXPECT_EQ(parseScreenConfiguration(row(16)).screens.size(), 16);
    const platform::ScreenConfiguration tooMany = parseScreenConfiguration(row(17));
    EXPECT_TRUE(tooMany.screens.isEmpty());
    // Compared in full: this message has no "screen 17:" in front, because the limit concerns the
    // whole text.
    EXPECT_EQ(tooMany.error, QStringLiteral("more than 16 screens"));
}

} // namespace
