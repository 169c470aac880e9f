/*
 * Sets up the private session first and then, if the test asked for it, a Finder whose serial
 * number is kept for finderPSN().
 */
#include "desktop/testing/PrivateDesktopTest.h"

#include "desktop/session/PrivateDesktop.h"

namespace desktop::testing {

PrivateDesktopTest::PrivateDesktopTest(DesktopFinder finder)
    : m_startFinder(finder)
{
}

void PrivateDesktopTest::SetUp()
{
    PrivateSessionTest::SetUp();
    // A fatal failure in the base SetUp() returns only from that function, so it has to be asked
    // for here.
    if (HasFatalFailure() || m_startFinder == DesktopFinder::None)
        return;
    const std::optional<ProcessSerialNumber> finder = startFinder();
    ASSERT_TRUE(finder) << "no Finder";
    m_finder = *finder;
}

std::optional<ProcessSerialNumber> PrivateDesktopTest::startFinder()
{
    QString error;
    const std::optional<ProcessSerialNumber> finder = desktop::startFinder(&error);
    EXPECT_TRUE(finder) << error.toStdString();
    return finder;
}

} // namespace desktop::testing
