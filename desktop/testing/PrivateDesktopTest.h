#pragma once
// The GoogleTest fixture for tests that need the desktop's Finder: a private
// session (platform/testing/PrivateSessionTest.h) whose desktop starts with
// its Finder when asked.

#include "platform/testing/PrivateSessionTest.h"

namespace desktop::testing {

using platform::testing::testApplication;

// Whether the fixture's desktop starts with its Finder.
enum class DesktopFinder { None, Started };

class PrivateDesktopTest : public platform::testing::PrivateSessionTest
{
protected:
    explicit PrivateDesktopTest(DesktopFinder finder = DesktopFinder::None);

    void SetUp() override;

    // Starts the desktop's Finder (again, after it quit) and waits for it.
    std::optional<ProcessSerialNumber> startFinder();

    // The Finder's serial number; {0, 0} without DesktopFinder::Started.
    ProcessSerialNumber finderPSN() const { return m_finder; }

private:
    DesktopFinder m_startFinder;
    ProcessSerialNumber m_finder;
};

} // namespace desktop::testing
