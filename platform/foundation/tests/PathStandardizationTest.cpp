/*
 * Checks how paths are brought into standard form and how the home folder is shortened to a tilde.
 * The results depend on the HOME variable, so the fixture sets it to a fixed folder before each
 * test and puts the saved value back afterwards.
 */
#include "platform/foundation/PathStandardization.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class PathStandardizationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedHome = qgetenv("HOME");
        qputenv("HOME", "/home/tester");
    }
    void TearDown() override { qputenv("HOME", m_savedHome); }

private:
    QByteArray m_savedHome;
};

struct StandardizeCase {
    const char *input;
    const char *expected;
};

TEST_F(PathStandardizationTest, StandardizesLikeTheMac)
{
    // A parent step at the root stays at the root, and in a relative path such steps are kept. The
    // row for root expects that user's home to be /root on the machine running the test; an
    // unknown user leaves the path as it was.
    const StandardizeCase cases[] = {
        {"", ""},
        {"/", "/"},
        {"~", "/home/tester"},
        {"~/Applications/Frestle.app/", "/home/tester/Applications/Frestle.app"},
        {"/Applications//./Frestle.app", "/Applications/Frestle.app"},
        {"/Applications/Old/../Frestle.app", "/Applications/Frestle.app"},
        {"/../..", "/"},
        {"/a/b/..", "/a"},
        {"relative/../x/.", "relative/../x"},
        {"~root/x", "/root/x"},
        {"~no-such-user-here/x", "~no-such-user-here/x"},
        {"/a/~/b", "/a/~/b"},
        {"/caf\xC3\xA9//x/", "/caf\xC3\xA9/x"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(stringByStandardizingPath(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected))
            << "input: " << c.input;
}

TEST_F(PathStandardizationTest, AbbreviatesOnlyTheHomeFolderAtTheStart)
{
    // The match has to end at a separator or at the end of the path, so /home/testerx is left
    // alone.
    const StandardizeCase cases[] = {
        {"/home/tester", "~"},
        {"/home/tester/Applications/Frestle.app", "~/Applications/Frestle.app"},
        {"/home/testerx/Frestle.app", "/home/testerx/Frestle.app"},
        {"/Applications/home/tester", "/Applications/home/tester"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(stringByAbbreviatingWithTildeInPath(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected))
            << "input: " << c.input;
}

TEST_F(PathStandardizationTest, HomeFolderLosesItsTrailingSeparator)
{
    // Replaces the value from SetUp for this test only.
    qputenv("HOME", "/home/tester/");
    EXPECT_EQ(NSHomeDirectory(), "/home/tester");
    EXPECT_EQ(stringByStandardizingPath("~/x"), "/home/tester/x");
}

} // namespace
