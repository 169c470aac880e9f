#pragma once
// A GoogleTest fixture for tests that need processes: every test gets a
// private session (its own bus and a temporary home) and nothing of it
// outlives the test, whether the test passes, fails or throws. Test
// application bundles are found in the build's tests/apps folder.

#include "platform/bus/PrivateSession.h"
#include "platform/foundation/MacTypes.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace platform::testing {

// build/tests/apps/<name>.app
QString testApplication(const QString &name);

// Launches through the workspace (as a new copy) and waits until the
// application is on the bus.
std::optional<ProcessSerialNumber> launchAndWait(const QString &pathOrBundleIdentifier);

// Serves the run loop until condition holds or the time is up.
bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The bus needs an application object for its run loop; tests have none.
void ensureCoreApplication();

class PrivateSessionTest : public ::testing::Test
{
protected:
    PrivateSessionTest();
    ~PrivateSessionTest() override; // ends the session if TearDown did not run

    void SetUp() override;
    void TearDown() override;

    std::optional<ProcessSerialNumber> launch(const QString &pathOrBundleIdentifier)
    {
        return launchAndWait(pathOrBundleIdentifier);
    }
    static bool waitUntil(const std::function<bool()> &condition,
                          std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        return testing::waitUntil(condition, timeout);
    }

    PrivateSession &session() { return *m_session; }
    QString home() const { return m_home.path(); }

private:
    QTemporaryDir m_home;
    std::unique_ptr<PrivateSession> m_session;
};

} // namespace platform::testing
