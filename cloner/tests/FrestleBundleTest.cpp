// The bundle the build makes: what Frestle Manager and the Process Manager
// read of it, and icon files that are real images.
#include "platform/foundation/Bundle.h"

#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

namespace {

TEST(FrestleBundle, CarriesItsKeysExecutableAndIcons)
{
    const std::shared_ptr<NSBundle> bundle = NSBundle::bundleWithPath(QStringLiteral(FRESTLE_APP));
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->bundleIdentifier(), QStringLiteral("com.quillfen.frestle"));
    EXPECT_EQ(bundle->bundleName(), QStringLiteral("Frestle"));
    EXPECT_FALSE(bundle->bundleVersion().isEmpty());
    EXPECT_FALSE(bundle->shortVersionString().isEmpty());
    EXPECT_EQ(bundle->iconFile(), QStringLiteral("frestle1"));
    EXPECT_TRUE(QFileInfo(bundle->executablePath()).isExecutable());
    for (const QString &icon : {QStringLiteral("frestle1"), QStringLiteral("frestle2")}) {
        const QString path = bundle->pathForResource(icon, QStringLiteral("png"));
        ASSERT_FALSE(path.isEmpty()) << qPrintable(icon);
        EXPECT_FALSE(QImage(path).isNull()) << qPrintable(icon);
    }
}

} // namespace
