/*
 * Checks how a path is read from a login item or a toolbar item and whether that path counts as
 * Frestle. Two table-driven tests run each entry through the platform's codec and pass the result
 * to the name check, so a case covers both steps. The third test works on whole lists and on the
 * stored text, without the codec's standardising.
 */
#include "manager/FrestleEntries.h"

#include "ManagerTestSupport.h"
#include "manager/AppController.h"
#include "platform/foundation/PathStandardization.h"
#include "platform/preferences/PreferenceEntries.h"

#include <gtest/gtest.h>

namespace {

using manager::testing::arrayOf;
using manager::testing::loginItem;
using manager::testing::toolbarItem;

// One entry with the path it should yield and the verdict on that path. The two are separate
// because an entry can have a readable path that is not Frestle's.
struct EntryCase {
    const char *what;
    platform::PlistRef entry;
    QString expectedPath; // empty: no path
    bool frestle;
};

TEST(FrestleEntries, LoginItemPaths)
{
    const QString home = NSHomeDirectory();
    // Standardising expands the tilde, drops "." and the trailing slash and lets ".." cancel "x",
    // but keeps the case as written; the name check is what ignores case. The name has to match as
    // a whole, so "Frestle.app.old" and a bare "Frestle" keep their paths but are refused.
    const QList<EntryCase> cases = {
        {"tilde", loginItem(QStringLiteral("~/Applications/Frestle.app")), home + QStringLiteral("/Applications/Frestle.app"), true},
        {"other case", loginItem(QStringLiteral("/Applications/FRESTLE.APP")), QStringLiteral("/Applications/FRESTLE.APP"), true},
        {"trailing slash, dot components", loginItem(QStringLiteral("/Applications/./x/../Frestle.app/")), QStringLiteral("/Applications/Frestle.app"), true},
        {"longer extension", loginItem(QStringLiteral("/Applications/Frestle.app.old")), QStringLiteral("/Applications/Frestle.app.old"), false},
        {"no extension", loginItem(QStringLiteral("/Applications/Frestle")), QStringLiteral("/Applications/Frestle"), false},
        {"empty", loginItem(QString()), QString(), false},
        {"not a record", platform::PlistValue::fromString(QStringLiteral("/Applications/Frestle.app")), QString(), false},
        {"Path not a string", arrayOf({}), QString(), false},
    };
    for (const EntryCase &entryCase : cases) {
        const QString path = platform::autoLaunchEntryPath(*entryCase.entry);
        EXPECT_EQ(path, entryCase.expectedPath) << entryCase.what;
        EXPECT_EQ(manager::isFrestlePath(path), entryCase.frestle) << entryCase.what;
    }
}

TEST(FrestleEntries, ToolbarItemPaths)
{
    auto noFileData = platform::PlistDictionary::create();
    noFileData->set(QStringLiteral("name"), platform::PlistValue::fromString(QStringLiteral("Frestle.app")));
    auto fileDataNotRecord = platform::PlistDictionary::create();
    fileDataNotRecord->set(QStringLiteral("file-data"), platform::PlistValue::fromString(QStringLiteral("/Frestle.app")));
    auto typeWithoutString = platform::PlistDictionary::create();
    // Has a valid type 0 but no string beside it, so the type alone must not produce a path.
    auto bareType = platform::PlistDictionary::create();
    bareType->set(QStringLiteral("_CFURLStringType"), platform::PlistValue::fromInteger(0));
    typeWithoutString->set(QStringLiteral("file-data"), bareType);

    const QString frestle = QStringLiteral("/Applications/Frestle.app");
    // Type 15 is read as a URL and type 0 as a literal path: "%20" becomes a space in the first
    // and stays as three characters in the second. Other types yield nothing, even when their
    // string would be a usable path or URL.
    const QList<EntryCase> cases = {
        {"type 0 path", toolbarItem(0, frestle), frestle, true},
        {"type 15 URL", toolbarItem(15, QStringLiteral("file:///Applications/Frestle.app/")), frestle, true},
        {"type 15 URL with host", toolbarItem(15, QStringLiteral("file://localhost/Applications/Frestle.app/")), frestle, true},
        {"type 15 escaped space", toolbarItem(15, QStringLiteral("file:///My%20Apps/Frestle.app")), QStringLiteral("/My Apps/Frestle.app"), true},
        {"type 0 keeps a percent sign", toolbarItem(0, QStringLiteral("/My%20Apps/Frestle.app")), QStringLiteral("/My%20Apps/Frestle.app"), true},
        {"type 15 other case", toolbarItem(15, QStringLiteral("file:///Applications/FRESTLE.APP")), QStringLiteral("/Applications/FRESTLE.APP"), true},
        {"type 1 ignored", toolbarItem(1, frestle), QString(), false},
        {"type 2 ignored", toolbarItem(2, QStringLiteral("file:///Applications/Frestle.app")), QString(), false},
        {"type 15 no URL", toolbarItem(15, QStringLiteral("file://a b/%zz")), QString(), false},
        {"no file-data", noFileData, QString(), false},
        {"file-data not a record", fileDataNotRecord, QString(), false},
        {"type without string", typeWithoutString, QString(), false},
        {"not a record", platform::PlistValue::fromInteger(15), QString(), false},
    };
    for (const EntryCase &entryCase : cases) {
        const QString path = platform::toolbarEntryPath(*entryCase.entry);
        EXPECT_EQ(path, entryCase.expectedPath) << entryCase.what;
        EXPECT_EQ(manager::isFrestlePath(path), entryCase.frestle) << entryCase.what;
    }
}

TEST(FrestleEntries, LookupTakesTheFirstStoredFrestlePath)
{
    // Mixed case and a trailing slash, kept as stored, must still match. It stands third, behind a
    // bare string and a longer extension that both have to be passed over, and ahead of another
    // valid entry.
    const auto first = loginItem(QStringLiteral("/b/frestle.APP/"));
    const auto list = arrayOf({platform::PlistValue::fromString(QStringLiteral("x")), loginItem(QStringLiteral("/a/Frestle.app.old")),
                               first, loginItem(QStringLiteral("/c/Frestle.app"))});
    // The references are compared, so the result has to be the list's own entry and not an equal
    // copy.
    EXPECT_EQ(AppController::autoLaunchedApplicationsAnyFrestleEntry(list), first);
    EXPECT_TRUE(AppController::hasAutoLaunchedApplicationsEntry(list));
    EXPECT_FALSE(AppController::hasAutoLaunchedApplicationsEntry(arrayOf({loginItem(QString())})));
    // The string itself names Frestle, but a value that is no array has no entries to look
    // through.
    EXPECT_FALSE(AppController::hasAutoLaunchedApplicationsEntry(platform::PlistValue::fromString(QStringLiteral("/Frestle.app"))));
}

} // namespace
