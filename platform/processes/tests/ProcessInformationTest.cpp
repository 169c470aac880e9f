/*
 * Checks how a bundle's path is derived from its executable's path, with a table of paths and
 * expected results.
 */
#include "platform/processes/ProcessInformation.h"

#include <gtest/gtest.h>

namespace {

TEST(ProcessBundle, IsTheAppFolderThreeLevelsUp)
{
    // The second case ends in ".app" itself, yet the folder three levels up, /a/b.app, must be the
    // answer. The others break one condition each, such as Resources in place of MacOS.
    const std::pair<const char *, std::optional<QString>> cases[] = {
        {"/Applications/Frestle.app/Contents/MacOS/Frestle", QStringLiteral("/Applications/Frestle.app")},
        {"/a/b.app/Contents/MacOS/c.app", QStringLiteral("/a/b.app")},
        {"/a/Frestle.app/Contents/Resources/Frestle", std::nullopt},
        {"/a/Frestle/Contents/MacOS/Frestle", std::nullopt},
        {"/usr/bin/frestle-quit", std::nullopt},
        {"/Contents/MacOS/x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &[executable, bundle] : cases)
        EXPECT_EQ(platform::bundleOfExecutable(QString::fromLatin1(executable)), bundle) << executable;
}

} // namespace
