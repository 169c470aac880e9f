/*
 * Checks how a compiled predicate judges a directory entry from nothing but its name and whether
 * it is a folder. The tests build their predicates with the format parser, hand them to
 * EntryMatcher::compile and run the matcher over small tables of names. The last test covers
 * predicates that parse but that compile must refuse, down to the exact text of the error.
 */
#include "platform/metadata/EntryMatcher.h"

#include "platform/metadata/NSMetadataItem.h"

#include <gtest/gtest.h>

namespace {

using platform::EntryMatcher;

// Takes a format through both stages, parsing and compiling, and puts the reason from compile into
// the failure message.
EntryMatcher compiled(const QString &format, const QVariantList &arguments)
{
    const std::optional<NSPredicate> predicate = NSPredicate::predicateWithFormat(format, arguments);
    EXPECT_TRUE(predicate);
    platform::CompiledEntryMatcher result = EntryMatcher::compile(*predicate);
    EXPECT_TRUE(result.matcher) << result.error.toStdString();
    return *result.matcher;
}

struct EntryCase {
    const char *name;
    bool isDirectory;
    bool matches;
};

TEST(EntryMatcher, ApplicationNamedFrestleIsAFolderWithThatExactName)
{
    // Both comparisons must hold, so each row that fails breaks the kind, the name or both.
    const EntryMatcher matcher = compiled(QStringLiteral("%K = %@ AND %K = %@"),
                                          {kMDItemKind, "Application", kMDItemFSName, "Frestle.app"});
    const EntryCase cases[] = {
        {"Frestle.app", true, true},
        {"Frestle.app", false, false}, // a plain file of that name
        {"frestle.app", true, false},  // the name compares with case
        {"Frestle.App", true, false},
        {"Frestle.app ", true, false},
        {"Frestle.appex", true, false},
        {"Frestle", true, false},
    };
    for (const EntryCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(matcher.matches(c.name, c.isDirectory), c.matches);
    }
    // The kind Application holds for folders alone, so a walk with this matcher has no need to
    // look at plain files.
    EXPECT_TRUE(matcher.matchesFoldersOnly());
}

TEST(EntryMatcher, KindsFollowTheFolderAndItsExtension)
{
    const EntryMatcher applications = compiled(QStringLiteral("%K = 'Application'"), {kMDItemKind});
    const EntryMatcher folders = compiled(QStringLiteral("%K = 'Folder'"), {kMDItemKind});
    const EntryMatcher documents = compiled(QStringLiteral("%K = 'Document'"), {kMDItemKind});
    // The three kinds exclude each other: each row below expects exactly one of them to match.
    struct KindCase {
        const char *name;
        bool isDirectory;
        bool application, folder, document;
    };
    // Only the last extension counts, which makes "Mail.app.zip" an ordinary folder.
    const KindCase cases[] = {
        {"Mail.app", true, true, false, false},
        {"Mail.APP", true, true, false, false}, // the extension in any case
        {"Mail.app", false, false, false, true}, // a file is never an application
        {".app", true, false, true, false},      // a hidden folder without extension
        {"Mail.app.zip", true, false, true, false},
        {"notes.txt", false, false, false, true},
    };
    for (const KindCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(applications.matches(c.name, c.isDirectory), c.application);
        EXPECT_EQ(folders.matches(c.name, c.isDirectory), c.folder);
        EXPECT_EQ(documents.matches(c.name, c.isDirectory), c.document);
    }
    EXPECT_FALSE(documents.matchesFoldersOnly());
}

TEST(EntryMatcher, NameAloneMatchesFilesAndFolders)
{
    // Without a comparison of the kind, an entry of either sort can match, so matchesFoldersOnly
    // must be false.
    const EntryMatcher matcher = compiled(QStringLiteral("kMDItemFSName == 'Résumé.txt'"), {});
    EXPECT_TRUE(matcher.matches("R\xc3\xa9sum\xc3\xa9.txt", false)); // UTF-8 bytes
    EXPECT_TRUE(matcher.matches("R\xc3\xa9sum\xc3\xa9.txt", true));
    // Accents are not folded: "e" does not stand for "é".
    EXPECT_FALSE(matcher.matches("Resume.txt", false));
    EXPECT_FALSE(matcher.matchesFoldersOnly());
}

TEST(EntryMatcher, RefusesWhatTheWalkCannotTell)
{
    struct RefusedCase {
        const char *format;
        QVariantList arguments;
        const char *error;
    };
    // All three formats parse, as %@ takes a value of any type; the 7 reaches compile as a number
    // and is refused there.
    const RefusedCase cases[] = {
        {"%K = %@", {kMDItemPath, "/Applications/Frestle.app"},
         "the attribute kMDItemPath cannot be searched (kMDItemFSName and kMDItemKind can)"},
        {"%K = %@", {kMDItemKind, "PDF document"},
         "the kind \"PDF document\" is not one the query can tell (Application, Folder, Document)"},
        {"%K = %@", {kMDItemFSName, 7}, "kMDItemFSName is compared with a value that is not a string"},
    };
    for (const RefusedCase &c : cases) {
        SCOPED_TRACE(c.format);
        const std::optional<NSPredicate> predicate = NSPredicate::predicateWithFormat(c.format, c.arguments);
        // Stops the test on a parse failure, before the predicate is dereferenced.
        ASSERT_TRUE(predicate);
        const platform::CompiledEntryMatcher result = EntryMatcher::compile(*predicate);
        EXPECT_FALSE(result.matcher);
        EXPECT_EQ(result.error.toStdString(), c.error);
    }
}

} // namespace
