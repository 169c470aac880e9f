/*
 * Tests the preference store from outside, through the CFPreferences calls and the bytes they
 * leave on disk. The tests set the file's state directly, as another program would, then change,
 * copy and synchronise, and compare three things: what this process sees, what the file holds and
 * what preferencesError says. The parameterised suites repeat one such course for file formats,
 * damaged files, refused values and bad domain names.
 */
#include "platform/preferences/CFPreferences.h"

#include "PreferencesTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <cmath>
#include <limits>

using namespace platform;
using namespace platform::testing;

namespace {

const QString kLogin = QStringLiteral("loginwindow");
const QString kFinder = QStringLiteral("com.apple.finder");
const QString kList = QStringLiteral("AutoLaunchedApplicationDictionary");

using CFPreferencesTest = PreferencesTest;

TEST_F(CFPreferencesTest, SynchroniseWritesOneBinaryFileInTheUsersPreferencesFolder)
{
    auto entry = stringDictionary({{"Path", "~/Applications/Frestle.app"}});
    entry->set(QStringLiteral("Hide"), PlistValue::fromBool(false));
    const auto list = PlistArray::create(PlistMutability::Mutable, {entry});

    setValue(kList, list, kLogin);
    EXPECT_FALSE(QFile::exists(domainFile(kLogin))) << "nothing is written before synchronising";
    EXPECT_EQ(*copyValue(kList, kLogin), *list) << "this process sees its own change at once";

    ASSERT_TRUE(synchronize(kLogin)) << qPrintable(preferencesError(kLogin));
    // These eight characters open every binary property list of this version, so the format is
    // checked without parsing.
    EXPECT_TRUE(fileBytes(kLogin).startsWith("bplist00"));
    const auto stored = readDomain(kLogin);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->keys(), QStringList{kList});
    EXPECT_EQ(*stored->value(kList), *list);
    // The lock file lives beside the domain file during the write and goes when the lock is
    // released.
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("loginwindow.plist")}) << "no lock or temporary file stays";
    EXPECT_EQ(preferencesError(kLogin), QString());
}

TEST_F(CFPreferencesTest, NullValueRemovesTheKey)
{
    writeDomain(kFinder, *stringDictionary({{"Keep", "1"}, {"FXToolbarItems", "2"}, {"Last", "3"}}));

    setValue(QStringLiteral("FXToolbarItems"), nullptr, kFinder);
    // The removal is held as a pending null, which is found before the stored "2"; the file keeps
    // the key until the synchronise.
    EXPECT_EQ(copyValue(QStringLiteral("FXToolbarItems"), kFinder), nullptr);
    EXPECT_TRUE(readDomain(kFinder)->contains(QStringLiteral("FXToolbarItems")));

    ASSERT_TRUE(synchronize(kFinder)) << qPrintable(preferencesError(kFinder));
    EXPECT_EQ(readDomain(kFinder)->keys(), (QStringList{QStringLiteral("Keep"), QStringLiteral("Last")}));
    EXPECT_EQ(copyValue(QStringLiteral("FXToolbarItems"), kFinder), nullptr);
}

TEST_F(CFPreferencesTest, ChangingNothingWritesNothing)
{
    // Removing an absent key still counts as a pending change, so the synchronise takes the
    // writing path. A missing file reads as an empty dictionary, the merge equals it, and the
    // replacement is skipped.
    setValue(QStringLiteral("Absent"), nullptr, kLogin);
    ASSERT_TRUE(synchronize(kLogin));
    EXPECT_FALSE(QFile::exists(domainFile(kLogin)));
}

// Entries of every kind that another program might keep in a domain, in an
// order no sorting would give.
std::shared_ptr<PlistDictionary> foreignEntries()
{
    // All 256 byte values, zero included, show that data is not passed through a text encoding or
    // cut at a zero.
    QByteArray everyByte;
    for (int b = 0; b < 256; ++b)
        everyByte.append(char(b));
    auto nested = PlistDictionary::create();
    nested->set(QStringLiteral("z"), PlistValue::fromInteger(-1));
    // An empty string within an array within a dictionary checks that nested values survive as
    // well as top-level ones.
    nested->set(QStringLiteral("a"), PlistArray::create(PlistMutability::Mutable, {PlistValue::fromUid(7), text("")}));

    auto entries = PlistDictionary::create();
    entries->set(QStringLiteral("zeta"), PlistValue::fromData(everyByte));
    entries->set(QStringLiteral("FXToolbarItems"), text("replaced by this process"));
    // The largest unsigned number does not fit a signed 64-bit integer; read as signed it would
    // come back as -1.
    entries->set(QStringLiteral("Alpha"), PlistValue::fromUnsigned(std::numeric_limits<quint64>::max()));
    entries->set(QStringLiteral("minimum"), PlistValue::fromInteger(std::numeric_limits<qint64>::min()));
    // -0.0 compares equal to 0.0, so only its sign bit shows whether it was kept.
    entries->set(QStringLiteral("negative zero"), PlistValue::fromReal(-0.0));
    // 0.1 has no exact binary form, so a text format must write enough digits to give the same
    // double back.
    entries->set(QStringLiteral("tenth"), PlistValue::fromReal(0.1));
    entries->set(QStringLiteral("when"), PlistValue::fromDate(PlistDate{-123456789.0}));
    entries->set(QStringLiteral("no"), PlistValue::fromBool(false));
    // U+1D11E lies beyond the 16-bit range and takes two QChars, so both a key and a value test
    // surrogate pairs.
    entries->set(QStringLiteral("unicode \U0001D11E"), text("caf\xc3\xa9 \xf0\x9d\x84\x9e"));
    entries->set(QStringLiteral("nested"), nested);
    entries->set(QStringLiteral("empty"), PlistArray::create());
    return entries;
}

// The parameter is the format the file has before this process first writes it.
class UnknownEntriesTest : public PreferencesTest, public ::testing::WithParamInterface<PlistFormat> {};

TEST_P(UnknownEntriesTest, KeepTheirExactValuesAndOrderThroughAWrite)
{
    const auto original = foreignEntries();
    writeDomain(kFinder, *original, GetParam());

    // One change replaces a key in the middle of the file and the other adds a key, so the order
    // check below covers both.
    setValue(QStringLiteral("FXToolbarItems"), PlistArray::create(), kFinder);
    setValue(QStringLiteral("Added"), text("new"), kFinder);
    ASSERT_TRUE(synchronize(kFinder)) << qPrintable(preferencesError(kFinder));

    ASSERT_TRUE(fileBytes(kFinder).startsWith("bplist00")) << "a domain is always written in binary";
    const auto stored = readDomain(kFinder);
    ASSERT_TRUE(stored);
    // The merge copies the file's entries in their order before it applies the changes, so "Added"
    // can only land at the end.
    QStringList expectedKeys = original->keys();
    expectedKeys.append(QStringLiteral("Added"));
    EXPECT_EQ(stored->keys(), expectedKeys) << "a replaced key keeps its place, a new one comes last";
    for (const auto &[key, value] : original->entries()) {
        if (key == u"FXToolbarItems")
            continue;
        // The encoded form tells apart what a looser comparison would let
        // pass: 1 and 1.0, signed and unsigned, 0.0 and -0.0.
        EXPECT_EQ(writePropertyList(*stored->value(key), PlistFormat::Binary).bytes,
                  writePropertyList(*value, PlistFormat::Binary).bytes)
            << qPrintable(key);
    }
    EXPECT_EQ(*stored->value(QStringLiteral("FXToolbarItems")), *PlistArray::create());
}

INSTANTIATE_TEST_SUITE_P(WrittenBefore, UnknownEntriesTest, ::testing::Values(PlistFormat::Binary, PlistFormat::Xml),
                         [](const auto &info) { return info.param == PlistFormat::Binary ? "Binary" : "Xml"; });

// One unusable file. The name labels the test and, through PrintTo, stands for the bytes in
// GoogleTest's messages.
struct MalformedCase {
    const char *name;
    QByteArray bytes;

    friend void PrintTo(const MalformedCase &c, std::ostream *out) { *out << c.name; }
};

class MalformedDomainTest : public PreferencesTest, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedDomainTest, IsReportedAndNeverOverwritten)
{
    const QByteArray bad = GetParam().bytes;
    writeFile(kLogin, bad);

    // The first look reads the file and fails, which leaves the domain with an empty dictionary,
    // so the key has no value.
    EXPECT_EQ(copyValue(kList, kLogin), nullptr);
    EXPECT_TRUE(preferencesError(kLogin).contains(domainFile(kLogin))) << qPrintable(preferencesError(kLogin));
    // With nothing pending this only re-reads the file; the synchronise after setValue takes the
    // writing path, which must also stop before it replaces anything.
    EXPECT_FALSE(synchronize(kLogin));

    setValue(kList, PlistArray::create(), kLogin);
    EXPECT_FALSE(synchronize(kLogin)) << "a change must not clobber the file";
    EXPECT_FALSE(preferencesError(kLogin).isEmpty());
    EXPECT_EQ(fileBytes(kLogin), bad);
    // The failed write took the lock, so this also shows that the lock is released on the way out.
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("loginwindow.plist")});

    // Mended by the user: the change still pending is written now.
    writeDomain(kLogin, *stringDictionary({{"Mended", "yes"}}));
    ASSERT_TRUE(synchronize(kLogin)) << qPrintable(preferencesError(kLogin));
    EXPECT_EQ(preferencesError(kLogin), QString());
    const auto stored = readDomain(kLogin);
    ASSERT_TRUE(stored);
    // The file's own key comes first, and the change that outlived the failed synchronise is added
    // after it.
    EXPECT_EQ(stored->keys(), (QStringList{QStringLiteral("Mended"), kList}));
}

// The array parses but is no dictionary, so it is refused by a later check than the broken files.
// The empty file must not be taken for a missing one, which would count as an empty domain and be
// written.
INSTANTIATE_TEST_SUITE_P(Files, MalformedDomainTest,
                         ::testing::Values(MalformedCase{"TruncatedBinary", QByteArray("bplist00\xd1\x01\x02", 11)},
                                           MalformedCase{"BrokenXml", "<?xml version=\"1.0\"?><plist><dict><key>a"},
                                           MalformedCase{"RootIsAnArray", "<plist version=\"1.0\"><array/></plist>"},
                                           MalformedCase{"Empty", ""}),
                         [](const auto &info) { return info.param.name; });

TEST_F(CFPreferencesTest, CopiedValuesStayTheSameUntilTheNextSynchronise)
{
    const auto first = stringDictionary({{"Path", "/Applications/Frestle.app"}});
    auto written = PlistDictionary::create();
    written->set(kList, PlistArray::create(PlistMutability::Mutable, {first}));
    writeDomain(kLogin, *written);

    const PlistRef before = copyValue(kList, kLogin);
    ASSERT_TRUE(before && before->asArray());
    EXPECT_FALSE(before->asArray()->append(text("x"))) << "a caller cannot change what the store holds";

    // Another program rewrites the file; this process sees it only once it synchronises.
    written->set(kList, PlistArray::create(PlistMutability::Mutable, {first, stringDictionary({{"Path", "/b"}})}));
    writeDomain(kLogin, *written);
    // Comparing pointers, not contents, shows that the domain still holds the same object and did
    // not read the file again.
    EXPECT_EQ(copyValue(kList, kLogin).get(), before.get());

    ASSERT_TRUE(synchronize(kLogin));
    const PlistRef after = copyValue(kList, kLogin);
    ASSERT_TRUE(after && after->asArray());
    EXPECT_EQ(after->asArray()->count(), 2);
    // The synchronise swaps in a new dictionary and leaves the old one alone; the caller's
    // reference keeps the one-item array alive.
    EXPECT_EQ(before->asArray()->count(), 1) << "what the caller kept is not changed under it";

    ASSERT_TRUE(synchronize(kLogin));
    EXPECT_EQ(copyValue(kList, kLogin).get(), after.get()) << "nothing new in the file: the very same objects";
}

TEST_F(CFPreferencesTest, SetValueKeepsItsOwnCopy)
{
    const auto list = PlistArray::create(PlistMutability::Mutable, {text("one")});
    setValue(kList, list, kLogin);
    // The list grows after it was handed over, so a store that kept the caller's object would show
    // two items here and write two.
    list->append(text("two"));

    EXPECT_EQ(copyValue(kList, kLogin)->asArray()->count(), 1);
    ASSERT_TRUE(synchronize(kLogin));
    EXPECT_EQ(readDomain(kLogin)->arrayForKey(kList)->count(), 1);
}

// A key and value of which one cannot be written: with cyclic set it is the value, else the key.
struct RefusedCase {
    const char *name;
    QString key;
    bool cyclic; // else a plain string value

    friend void PrintTo(const RefusedCase &c, std::ostream *out) { *out << c.name; }
};

class RefusedValueTest : public PreferencesTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedValueTest, LeavesTheDomainWritable)
{
    // A good value is written first, so that there is a file whose bytes can be compared after the
    // refusal.
    setValue(QStringLiteral("Other"), text("kept"), kLogin);
    ASSERT_TRUE(synchronize(kLogin)) << qPrintable(preferencesError(kLogin));
    const QByteArray file = fileBytes(kLogin);

    PlistRef refused = text("after");
    const auto loop = PlistArray::create();
    if (GetParam().cyclic) {
        // The array now contains itself, and a writer that followed it would never come to an end.
        loop->append(loop);
        refused = loop;
    }
    // setValue tries to encode the key and value together before it keeps them, so the refusal
    // comes here and nothing becomes pending.
    setValue(GetParam().key, refused, kLogin);
    loop->clear(); // breaks the cycle so the test frees it
    EXPECT_FALSE(preferencesError(kLogin).isEmpty());
    EXPECT_EQ(copyValue(GetParam().key, kLogin), nullptr);

    // Had the refused value been kept, this would fail, and so would each later synchronise. Its
    // success also clears the error.
    ASSERT_TRUE(synchronize(kLogin)) << qPrintable(preferencesError(kLogin));
    EXPECT_EQ(fileBytes(kLogin), file);
}

// A lone surrogate is half of a UTF-16 pair and stands for no character, so the key has no valid
// encoding.
INSTANTIATE_TEST_SUITE_P(Values, RefusedValueTest,
                         ::testing::Values(RefusedCase{"Cycle", QStringLiteral("List"), true},
                                           RefusedCase{"LoneSurrogateInKey", QString(QChar(0xD800)), false}),
                         [](const auto &info) { return info.param.name; });

class DomainNameTest : public PreferencesTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(DomainNameTest, ThatCannotBeAFileNameIsRefused)
{
    const QString domain = QString::fromUtf8(GetParam());
    // The change is dropped without a sign; the calls below show the refusal.
    setValue(QStringLiteral("Key"), text("value"), domain);
    EXPECT_FALSE(synchronize(domain));
    EXPECT_EQ(copyValue(QStringLiteral("Key"), domain), nullptr);
    EXPECT_FALSE(preferencesError(domain).isEmpty());

    // The whole home folder is searched, not just the preferences folder, because "../Escape"
    // would put its file one level higher.
    QDirIterator files(home(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    // The message is put together only if the check fails, so next() is called only when there is
    // a file to name.
    EXPECT_FALSE(files.hasNext()) << qPrintable(files.next());
}

// GoogleTest allows only letters, digits and underscores in these names, so the tests are called
// Case0 to Case4 after their place in the list.
INSTANTIATE_TEST_SUITE_P(Names, DomainNameTest, ::testing::Values("", ".", "..", "../Escape", "a/b"),
                         [](const auto &info) { return "Case" + std::to_string(info.index); });

} // namespace
