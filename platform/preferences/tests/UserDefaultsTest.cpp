/*
 * Checks that the standard user defaults and the functions that read a domain by name work on one
 * store, under the bundle identifier for a bundled program and the executable's name otherwise.
 * Each test changes values through the defaults, or has a helper process do so, and reads the
 * domain back with readDomain. What brings about the write differs: a call to synchronize, a
 * helper's run or the event loop.
 */
#include "platform/preferences/UserDefaults.h"

#include "PreferencesTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

using namespace platform;
using namespace platform::testing;

namespace {

const QString kDisclaimer = QStringLiteral("Disclaimer Shown for Version");
// This test program is in no bundle: its domain is its executable's name.
const QString kOwnDomain = QStringLiteral("platform_preferences_tests");

using UserDefaultsTest = PreferencesTest;

TEST_F(UserDefaultsTest, StandardDefaultsAreTheApplicationsDomainInTheSameStore)
{
    // Stops here if the domain is another, since the checks below read it as kOwnDomain.
    ASSERT_EQ(applicationPreferencesDomain(), kOwnDomain);
    NSUserDefaults &defaults = NSUserDefaults::standardUserDefaults();

    defaults.setObject(text("12"), kDisclaimer);
    EXPECT_EQ(textOf(defaults.objectForKey(kDisclaimer)), QStringLiteral("12"));
    // Compares pointers, not text: both ways of reading must hand out the very same object.
    EXPECT_EQ(copyValue(kDisclaimer, kOwnDomain).get(), defaults.objectForKey(kDisclaimer).get());
    ASSERT_TRUE(defaults.synchronize()) << qPrintable(preferencesError(kOwnDomain));
    EXPECT_EQ(textOf(readDomain(kOwnDomain)->value(kDisclaimer)), QStringLiteral("12"));

    defaults.removeObjectForKey(kDisclaimer);
    EXPECT_EQ(defaults.objectForKey(kDisclaimer), nullptr);
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_FALSE(readDomain(kOwnDomain)->contains(kDisclaimer));
}

TEST_F(UserDefaultsTest, ABundledApplicationKeepsThemUnderItsBundleIdentifier)
{
    // The helper, copied into a bundle of its own.
    const QString macOS = home() + QStringLiteral("/Helper.app/Contents/MacOS");
    ASSERT_TRUE(QDir().mkpath(macOS));
    const QString executable = macOS + QStringLiteral("/helper");
    // QFile::copy carries the permissions over, so the copy can be run; its own path now lies
    // inside Helper.app.
    ASSERT_TRUE(QFile::copy(QStringLiteral(PREFERENCES_TEST_HELPER), executable));
    auto info = stringDictionary({{"CFBundleIdentifier", "org.example.helper"}, {"CFBundleExecutable", "helper"}});
    const PlistWriteResult written = writePropertyListFile(*info, PlistFormat::Xml, home() + QStringLiteral("/Helper.app/Contents/Info.plist"));
    ASSERT_TRUE(written) << qPrintable(written.error);

    const HelperRun run = runHelper({QStringLiteral("defaults-set"), kDisclaimer, QStringLiteral("7")}, executable);
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.error);
    const auto stored = readDomain(QStringLiteral("org.example.helper"));
    ASSERT_TRUE(stored) << qPrintable(folderEntries().join(u' '));
    EXPECT_EQ(textOf(stored->value(kDisclaimer)), QStringLiteral("7"));
}

TEST_F(UserDefaultsTest, AChangeIsWrittenByTheEventLoopWithoutSynchronize)
{
    int argc = 1;
    char name[] = "platform_preferences_tests";
    char *argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);

    NSUserDefaults::standardUserDefaults().setObject(text("13"), kDisclaimer);
    NSUserDefaults::standardUserDefaults().setObject(text("14"), QStringLiteral("Second"));
    // Both changes are still only in memory here. The check also relies on no earlier test having
    // left a file for this domain.
    EXPECT_FALSE(QFile::exists(domainFile(kOwnDomain)));

    const QDeadlineTimer deadline(30'000);
    std::shared_ptr<const PlistDictionary> stored;
    // Ends at the first successful read, so both changes must arrive in the same first write; 30
    // seconds is the limit, not the expected wait.
    while (!(stored = readDomain(kOwnDomain)) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    ASSERT_TRUE(stored) << qPrintable(preferencesError(kOwnDomain));
    EXPECT_EQ(textOf(stored->value(kDisclaimer)), QStringLiteral("13"));
    EXPECT_EQ(textOf(stored->value(QStringLiteral("Second"))), QStringLiteral("14"));
}

} // namespace
