#pragma once
// A GoogleTest fixture for tests that need processes: every test gets a
// private desktop (its own bus and a temporary home) and nothing of it
// outlives the test, whether the test passes, fails or throws. Test
// application bundles are found in the build's tests/apps folder.

#include "desktop/PrivateDesktop.h"
#include "platform/foundation/MacTypes.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>

namespace desktop::testing {

// build/tests/apps/<name>.app
QString testApplication(const QString &name);

// Whether the fixture's desktop starts with its Finder.
enum class DesktopFinder { None, Started };

class PrivateDesktopTest : public ::testing::Test
{
protected:
    explicit PrivateDesktopTest(DesktopFinder finder = DesktopFinder::None);
    ~PrivateDesktopTest() override; // ends the desktop if TearDown did not run

    void SetUp() override;
    void TearDown() override;

    // Launches through the workspace (as a new copy) and waits until the
    // application is on the bus.
    std::optional<ProcessSerialNumber> launch(const QString &pathOrBundleIdentifier);

    // Serves the run loop until condition holds or the time is up.
    static bool waitUntil(const std::function<bool()> &condition,
                          std::chrono::milliseconds timeout = std::chrono::seconds(10));

    PrivateDesktop &desktop() { return *m_desktop; }
    // The Finder's serial number; {0, 0} without DesktopFinder::Started.
    ProcessSerialNumber finderPSN() const { return m_finder; }
    QString home() const { return m_home.path(); }

private:
    QTemporaryDir m_home;
    std::unique_ptr<PrivateDesktop> m_desktop;
    DesktopFinder m_startFinder;
    ProcessSerialNumber m_finder;
};

} // namespace desktop::testing
