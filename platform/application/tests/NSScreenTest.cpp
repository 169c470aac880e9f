#include "platform/application/NSScreen.h"

#include "platform/appkit/GuiScreens.h"
#include "platform/application/ScreenConfiguration.h"
#include "platform/application/tests/GeometryPrinting.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test chooses its own screen configuration and Qt platform, and puts
// back what the test run had.
class NSScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedScreens = qgetenv(platform::kScreensVariable);
        m_savedPlatform = qgetenv("QT_QPA_PLATFORM");
        qunsetenv(platform::kScreensVariable);
    }
    void TearDown() override
    {
        restore(platform::kScreensVariable, m_savedScreens);
        restore("QT_QPA_PLATFORM", m_savedPlatform);
    }

private:
    static void restore(const char *name, const QByteArray &value)
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

    QByteArray m_savedScreens;
    QByteArray m_savedPlatform;
};

const NSScreen kDefaultScreen(NSMakeRect(0, 0, 1440, 900), NSMakeRect(0, 0, 1440, 878));

TEST_F(NSScreenTest, WithoutConfigurationOrGuiOneDefaultScreen)
{
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_EQ(NSScreen::screens(), QList<NSScreen>{kDefaultScreen});

    qputenv(platform::kScreensVariable, "");
    EXPECT_EQ(NSScreen::screens(), QList<NSScreen>{kDefaultScreen}) << "empty means not set";

    qputenv(platform::kScreensVariable, "1440x900,800x600");
    EXPECT_EQ(NSScreen::screens(), QList<NSScreen>{kDefaultScreen}) << "a rejected configuration is ignored";
}

TEST_F(NSScreenTest, TheDesktopsConfigurationComesFirst)
{
    qputenv(platform::kScreensVariable, "1024x768+dock=left:40,800x600@1024,0");
    const QList<NSScreen> expected = {
        NSScreen(NSMakeRect(0, 0, 1024, 768), NSMakeRect(40, 0, 984, 746)),
        NSScreen(NSMakeRect(1024, 0, 800, 600), NSMakeRect(1024, 0, 800, 600)),
    };
    EXPECT_EQ(NSScreen::screens(), expected);
}

// Qt's offscreen platform takes its screens from a file and orders them by
// name, the first being the primary: the primary at Qt's (1280, 0), a second
// one to its left whose top is 100 pixels lower.
TEST_F(NSScreenTest, GuiScreensTurnIntoMacCoordinates)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("screens.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"screens": [
        {"name": "a-main", "x": 1280, "y": 0, "width": 1440, "height": 900, "logicalDpi": 96, "dpr": 1},
        {"name": "b-left", "x": 0, "y": 100, "width": 1280, "height": 1024, "logicalDpi": 96, "dpr": 1}
    ]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + path.toLocal8Bit());

    int argc = 1;
    char name[] = "NSScreenTest";
    char *argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    platform::useGuiScreens();
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    ASSERT_EQ(QGuiApplication::primaryScreen()->name(), QStringLiteral("a-main"));

    // The left screen's Mac y: the main screen's bottom (Qt 900) minus its own
    // bottom (Qt 100 + 1024) gives -224.
    const QList<NSScreen> expected = {
        NSScreen(NSMakeRect(0, 0, 1440, 900), NSMakeRect(0, 0, 1440, 900)),
        NSScreen(NSMakeRect(-1280, -224, 1280, 1024), NSMakeRect(-1280, -224, 1280, 1024)),
    };
    EXPECT_EQ(NSScreen::screens(), expected);

    qputenv(platform::kScreensVariable, "1440x900");
    EXPECT_EQ(NSScreen::screens(), QList<NSScreen>{kDefaultScreen}) << "the desktop's configuration wins";
    platform::setWindowSystemScreens({});
}

} // namespace
