/*
 * Checks the XML side of readPropertyList() and writePropertyList(), along with their file
 * variants. Small helpers wrap a body in the standard header and return the value, the error text
 * or the written bytes, so that most tests compare a document with a value tree or go round from
 * one to the other. The tables then fix which numbers, dates, encodings and structures are
 * accepted, and the bounds on depth, object count and size are tested right at their edges. The
 * last tests read a corpus folder and work in a temporary directory, so they need a real file
 * system.
 */
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <sys/stat.h>

using namespace platform;

namespace {

// The writer test compares whole documents byte for byte, so this text must match the writer's
// header exactly, line breaks included.
const char kHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                     "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";

// Puts the body on lines of its own. The reader has to skip that white space around the root, and
// the writer has to produce the same line breaks for the exact comparison to hold.
QByteArray document(const char *body)
{
    // Starting from a QByteArray makes the rest byte array concatenation; two plain char pointers
    // could not be added.
    return QByteArray(kHead) + "<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

PlistRef readValue(const QByteArray &bytes)
{
    const PlistReadResult result = readPropertyList(bytes);
    // EXPECT is used because the ASSERT macros only work in functions returning void. The test
    // therefore carries on after a failure, with the error and the input in its log.
    EXPECT_TRUE(result) << result.error.toStdString() << "\n" << bytes.toStdString();
    return result.value;
}

// An empty result means that the read succeeded. A failure without a message would look the same,
// so tests that require a non-empty string also require the reader to explain itself.
QString readError(const QByteArray &bytes, const PlistReadOptions &options = {})
{
    const PlistReadResult result = readPropertyList(bytes, options);
    return result ? QString() : result.error;
}

QByteArray xml(const PlistValue &value)
{
    const PlistWriteResult written = writePropertyList(value, PlistFormat::Xml);
    EXPECT_TRUE(written) << written.error.toStdString();
    return written.bytes;
}

TEST(PropertyListXml, WritesTheMacsForm)
{
    // Covers a plain string, negative integer, bool, empty array and nested array, to show one tab
    // of indent per level below the root and the short form for an empty container.
    auto root = PlistDictionary::create();
    root->set(QStringLiteral("CFBundleIdentifier"), PlistValue::fromString(QStringLiteral("org.frestle.Frestle")));
    root->set(QStringLiteral("Count"), PlistValue::fromInteger(-3));
    root->set(QStringLiteral("Flag"), PlistValue::fromBool(true));
    root->set(QStringLiteral("Empty"), PlistArray::create());
    auto list = PlistArray::create();
    list->append(PlistValue::fromReal(0.5));
    list->append(PlistValue::fromDate(PlistDate{0}));
    // The length is given because the data starts with a NUL byte. The four bytes 00 01 02 03
    // encode as AAECAw==.
    list->append(PlistValue::fromData(QByteArray("\x00\x01\x02\x03", 4)));
    root->set(QStringLiteral("List"), list);

    EXPECT_EQ(xml(*root).toStdString(), document("<dict>\n"
                                                 "\t<key>CFBundleIdentifier</key>\n"
                                                 "\t<string>org.frestle.Frestle</string>\n"
                                                 "\t<key>Count</key>\n"
                                                 "\t<integer>-3</integer>\n"
                                                 "\t<key>Flag</key>\n"
                                                 "\t<true/>\n"
                                                 "\t<key>Empty</key>\n"
                                                 "\t<array/>\n"
                                                 "\t<key>List</key>\n"
                                                 "\t<array>\n"
                                                 "\t\t<real>0.5</real>\n"
                                                 "\t\t<date>2001-01-01T00:00:00Z</date>\n"
                                                 "\t\t<data>AAECAw==</data>\n"
                                                 "\t</array>\n"
                                                 "</dict>")
                                            .toStdString());
}

TEST(PropertyListXml, ReadsTheMacsForm)
{
    // The data is split over indented lines, so white space within base64 must be ignored. The
    // dictionary whose one key is CF$UID is how XML spells a UID, and it must come back as a UID
    // and not as a dictionary.
    const PlistRef value = readValue(document("<dict>\n"
                                              "\t<key>CFBundleName</key>\n"
                                              "\t<string>Frestle &amp; Co &lt;1&gt;</string>\n"
                                              "\t<key>Version</key>\n"
                                              "\t<integer>42</integer>\n"
                                              "\t<key>Off</key>\n"
                                              "\t<false/>\n"
                                              "\t<key>Blob</key>\n"
                                              "\t<data>\n\tAAEC\n\tAw==\n\t</data>\n"
                                              "\t<key>When</key>\n"
                                              "\t<date>2024-02-29T12:34:56Z</date>\n"
                                              "\t<key>Ref</key>\n"
                                              "\t<dict><key>CF$UID</key><integer>7</integer></dict>\n"
                                              "\t<key>Empty</key>\n"
                                              "\t<string/>\n"
                                              "</dict>"));
    ASSERT_TRUE(value);
    const auto info = value->asDictionary();
    ASSERT_TRUE(info);
    // Containers are read as immutable unless the options ask otherwise.
    EXPECT_FALSE(info->isMutable());
    EXPECT_EQ(info->keys(), (QStringList{"CFBundleName", "Version", "Off", "Blob", "When", "Ref", "Empty"}));
    EXPECT_EQ(info->stringForKey(QStringLiteral("CFBundleName")), QStringLiteral("Frestle & Co <1>"));
    EXPECT_EQ(info->integerForKey(QStringLiteral("Version")), 42);
    EXPECT_EQ(info->boolForKey(QStringLiteral("Off")), false);
    EXPECT_EQ(info->value(QStringLiteral("Blob"))->asData(), QByteArray("\x00\x01\x02\x03", 4));
    // 29 February exists in 2024, so a correct calendar check must let this date through.
    const QDateTime when(QDate(2024, 2, 29), QTime(12, 34, 56), QTimeZone::utc());
    EXPECT_EQ(info->value(QStringLiteral("When"))->asDate()->toDateTime(), when);
    EXPECT_EQ(info->value(QStringLiteral("Ref"))->asUid(), 7u);
    // An empty string element gives a string that is present but empty, which is different from
    // the empty optional of an absent key.
    EXPECT_EQ(info->stringForKey(QStringLiteral("Empty")), QString());
}

TEST(PropertyListXml, RoundTripsKeepOrderTextAndMutability)
{
    auto root = PlistDictionary::create();
    // XML parsers turn a raw carriage return, alone or before a line feed, into a line feed, so
    // the writer has to escape it to get it back. The markup characters, the sequence ]]> and the
    // leading or trailing blanks are other places where text is easily damaged.
    const QString awkward = QStringLiteral("line\r\nbreak\rcr \t tab <&> \"q\" 'a' ]]> caf\u00e9 \U0001F600 ");
    root->set(QStringLiteral("z"), PlistValue::fromString(awkward));
    // Keys need the same escaping as strings, and a string made of blanks alone must not be taken
    // for layout.
    root->set(QStringLiteral("a \r key"), PlistValue::fromString(QStringLiteral("  ")));
    // The three integer extremes check that neither the unsigned range, the lowest negative number
    // nor a full 64-bit UID is narrowed on the way.
    root->set(QStringLiteral("m"), PlistValue::fromUnsigned(std::numeric_limits<quint64>::max()));
    root->set(QStringLiteral("n"), PlistValue::fromInteger(std::numeric_limits<qint64>::min()));
    root->set(QStringLiteral("u"), PlistValue::fromUid(std::numeric_limits<quint64>::max()));
    auto reals = PlistArray::create();
    // Includes the smallest subnormal, negative zero, the infinities and NaN. They need enough
    // digits or a special spelling, and the exact equality of values reveals any drift.
    for (double d : {0.1, -0.0, 1e300, 5e-324, 1.0 / 3, 123456789.0, -2.5e-8, std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity(), std::nan("")})
        reals->append(PlistValue::fromReal(d));
    root->set(QStringLiteral("reals"), reals);
    auto dates = PlistArray::create();
    // Whole seconds only, because XML dates drop fractions. -1 is the last second of 2000,
    // -978307200 is the start of 1970 and -63113904000 is 1 January of year 1, which needs leading
    // zeros in the year.
    for (double d : {0.0, -1.0, 86399.0, -978307200.0, 725846400.0, -63113904000.0})
        dates->append(PlistValue::fromDate(PlistDate{d}));
    root->set(QStringLiteral("dates"), dates);

    const QByteArray bytes = xml(*root);
    const PlistReadResult immutable = readPropertyList(bytes);
    ASSERT_TRUE(immutable) << immutable.error.toStdString();
    EXPECT_EQ(immutable.format, PlistFormat::Xml);
    // The tree built here is mutable and the one read is immutable, yet they compare equal because
    // mutability is not part of the value.
    EXPECT_TRUE(*immutable.value == *root) << bytes.toStdString();
    EXPECT_FALSE(immutable.value->asDictionary()->isMutable());

    PlistReadOptions options;
    // The option has to reach nested containers too, so the inner array is checked as well as the
    // root.
    options.containers = PlistMutability::Mutable;
    const PlistReadResult mutableRead = readPropertyList(bytes, options);
    ASSERT_TRUE(mutableRead);
    EXPECT_TRUE(mutableRead.value->asDictionary()->isMutable());
    EXPECT_TRUE(mutableRead.value->asDictionary()->arrayForKey(QStringLiteral("reals"))->isMutable());
    EXPECT_TRUE(mutableRead.value->asDictionary()->arrayForKey(QStringLiteral("reals"))->append(PlistValue::fromBool(true)));
}

// Fractions are rounded down, not towards zero: 10.75 becomes 10, and -0.25 becomes -1, where
// cutting off the digits would have given 0.
TEST(PropertyListXml, DatesDropTheirFractionAsOnTheMac)
{
    auto dates = PlistArray::create();
    dates->append(PlistValue::fromDate(PlistDate{10.75}));
    dates->append(PlistValue::fromDate(PlistDate{-0.25}));
    const PlistRef back = readValue(xml(*dates));
    EXPECT_EQ(back->asArray()->at(0)->asDate()->secondsSince2001, 10.0);
    EXPECT_EQ(back->asArray()->at(1)->asDate()->secondsSince2001, -1.0);
}

TEST(PropertyListXml, RefusesToWriteWhatItCouldNotReadBack)
{
    // The characters listed have no legal place in XML 1.0, even as references, and a lone
    // surrogate has no UTF-8 form. A NaN date has no calendar form, and 1e15 seconds is over 31
    // million years away, far beyond a four-digit year.
    const struct {
        PlistRef value;
        const char *why;
    } cases[] = {
        {PlistValue::fromString(QString(QChar(0))), "NUL"},
        {PlistValue::fromString(QString(QChar(0xD800))), "lone surrogate"},
        {PlistValue::fromString(QString(QChar(0x01))), "control character"},
        {PlistValue::fromString(QString(QChar(0xFFFF))), "U+FFFF"},
        {PlistValue::fromDate(PlistDate{std::nan("")}), "NaN date"},
        {PlistValue::fromDate(PlistDate{1e15}), "far date"},
    };
    for (const auto &c : cases) {
        const PlistWriteResult written = writePropertyList(*c.value, PlistFormat::Xml);
        EXPECT_FALSE(written) << c.why;
        // A refusal must come with a reason, not just a false result.
        EXPECT_FALSE(written.error.isEmpty()) << c.why;
    }
}

// One row of the integer table. The two value fields are alternatives: isUnsigned decides which is
// compared, and neither is looked at when ok is false.
struct IntegerCase {
    const char *text;
    bool ok;
    qint64 signedValue;
    quint64 unsignedValue;
    bool isUnsigned;
};

TEST(PropertyListXml, IntegersAreExact)
{
    // The rows sit on both sides of each limit. 9223372036854775807 is still signed, one more is
    // unsigned, 18446744073709551615 is the last accepted and one more is an error. White space
    // around the number is allowed but not inside it, while leading zeros, hexadecimal, fractions
    // and exponents are refused.
    const IntegerCase cases[] = {
        {"0", true, 0, 0, false},
        {"-0", true, 0, 0, false},
        {"+7", true, 7, 7, false},
        {" 12\n", true, 12, 12, false},
        {"9223372036854775807", true, INT64_MAX, INT64_MAX, false},
        {"-9223372036854775808", true, INT64_MIN, 0, false},
        {"9223372036854775808", true, 0, 9223372036854775808ull, true},
        {"18446744073709551615", true, 0, UINT64_MAX, true},
        {"18446744073709551616", false, 0, 0, false},
        {"-9223372036854775809", false, 0, 0, false},
        {"99999999999999999999999", false, 0, 0, false},
        {"010", false, 0, 0, false},
        {"00", false, 0, 0, false},
        {"-01", false, 0, 0, false},
        {"0x10", false, 0, 0, false},
        {"", false, 0, 0, false},
        {"-", false, 0, 0, false},
        {"+", false, 0, 0, false},
        {"+-1", false, 0, 0, false},
        {"--1", false, 0, 0, false},
        {"1 2", false, 0, 0, false},
        {"12abc", false, 0, 0, false},
        {"1.0", false, 0, 0, false},
        {"1e3", false, 0, 0, false},
        {"\xd9\xa3", false, 0, 0, false}, // an Arabic-Indic digit
    };
    for (const auto &c : cases) {
        const QByteArray bytes = document((std::string("<integer>") + c.text + "</integer>").c_str());
        const PlistReadResult result = readPropertyList(bytes);
        // ASSERT ends the test at a wrong outcome, so the value below is not touched after an
        // unexpected failure.
        ASSERT_EQ(bool(result), c.ok) << c.text << ": " << result.error.toStdString();
        if (!c.ok)
            continue;
        // Checked before the number, because it decides which accessor holds an answer.
        EXPECT_EQ(result.value->isUnsignedInteger(), c.isUnsigned) << c.text;
        if (c.isUnsigned) {
            EXPECT_EQ(result.value->asUnsigned(), c.unsignedValue) << c.text;
        } else {
            EXPECT_EQ(result.value->asInteger(), c.signedValue) << c.text;
        }
    }
}

TEST(PropertyListXml, RealsAreExact)
{
    // 1e400 is too large and 1e-400 too small for a double, and both are errors instead of turning
    // into infinity or zero. The smallest subnormal is still accepted. A missing digit on one side
    // of the point is fine, but a point alone is not.
    const struct {
        const char *text;
        bool ok;
        double value;
    } cases[] = {
        {"1", true, 1.0},
        {"-2.5", true, -2.5},
        {"+0.25", true, 0.25},
        {".5", true, 0.5},
        {"5.", true, 5.0},
        {"1e3", true, 1000.0},
        {"1E-3", true, 0.001},
        {"4.9406564584124654e-324", true, 4.9406564584124654e-324},
        {"+infinity", true, std::numeric_limits<double>::infinity()},
        {"-infinity", true, -std::numeric_limits<double>::infinity()},
        {"1e400", false, 0},
        {"1e-400", false, 0},
        {"", false, 0},
        {".", false, 0},
        {"1e", false, 0},
        {"1,5", false, 0},
        {"0x1p3", false, 0},
        {"1.5abc", false, 0},
        {"--1", false, 0},
        {"infinityx", false, 0},
    };
    for (const auto &c : cases) {
        const PlistReadResult result = readPropertyList(document((std::string("<real>") + c.text + "</real>").c_str()));
        ASSERT_EQ(bool(result), c.ok) << c.text << ": " << result.error.toStdString();
        if (c.ok) {
            // Compares exactly, with no tolerance, so a parser that is off in the last bit fails.
            EXPECT_EQ(result.value->asReal(), c.value) << c.text;
        }
    }
    // NaN is unequal to itself as a double, so it cannot be a row of the table and is tested with
    // isnan().
    const PlistRef nan = readValue(document("<real>nan</real>"));
    EXPECT_TRUE(std::isnan(*nan->asReal()));
}

TEST(PropertyListXml, MalformedDocumentsAreErrors)
{
    // Each row has one kind of damage, grouped roughly as document frame, dictionary and array
    // structure, base64, dates, encoding, character references, and entities or headers. In AB==
    // the B stands for bits 000001, of which the last four belong to no byte, so the leftover 0001
    // makes it invalid. C0 AF is an overlong slash, and ED A0 80 is the surrogate U+D800.
    const struct {
        const char *name;
        // A byte array and not a C string, since some rows contain NUL bytes. The single entity
        // row expands to just 10 characters and must still fail, so it is the declaration that is
        // refused, not the size of its expansion.
        QByteArray bytes;
    } cases[] = {
        {"empty", ""},
        {"blank", "   \n"},
        {"not XML", "hello"},
        {"truncated", document("<dict><key>a</key><string>b</string>").left(60)},
        {"no plist element", QByteArray(kHead) + "<dict/>"},
        {"empty plist", document("")},
        {"two roots", document("<true/><false/>")},
        {"unknown element", document("<foo/>")},
        {"text in array", document("<array>text</array>")},
        {"text in plist", document("words<true/>")},
        {"key in array", document("<array><key>a</key></array>")},
        {"value without key", document("<dict><string>a</string></dict>")},
        {"key without value", document("<dict><key>a</key></dict>")},
        {"two keys", document("<dict><key>a</key><key>b</key><true/></dict>")},
        {"duplicate key", document("<dict><key>a</key><true/><key>a</key><false/></dict>")},
        {"element in string", document("<string>a<b/>c</string>")},
        {"element in key", document("<dict><key>a<b/></key><true/></dict>")},
        {"true with text", document("<true>yes</true>")},
        {"mismatched tags", document("<array></dict>")},
        {"unclosed", document("<array><array></array>")},
        {"bad base64 char", document("<data>AA*A</data>")},
        {"unpadded base64", document("<data>AAE</data>")},
        {"padding inside base64", document("<data>AA==AAAA</data>")},
        {"base64 with stray bits", document("<data>AB==</data>")},
        {"bad date", document("<date>2024-02-30T00:00:00Z</date>")},
        {"date without Z", document("<date>2024-01-01T00:00:00</date>")},
        {"date with zone", document("<date>2024-01-01T00:00:00+01:00</date>")},
        {"date hour 24", document("<date>2024-01-01T24:00:00Z</date>")},
        {"short date", document("<date>2024-01-01</date>")},
        {"invalid UTF-8", document("<string>\xC3\x28</string>")},
        {"overlong UTF-8", document("<string>\xC0\xAF</string>")},
        {"UTF-8 surrogate", document("<string>\xED\xA0\x80</string>")},
        {"NUL byte", QByteArray(document("<string>a</string>")).replace('a', '\0')},
        {"NUL reference", document("<string>&#0;</string>")},
        {"surrogate reference", document("<string>&#xD800;</string>")},
        {"control reference", document("<string>&#1;</string>")},
        {"undeclared entity", document("<string>&nbsp;</string>")},
        {"entity declaration",
         "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\">]><plist><string>&a;</string></plist>"},
        {"billion laughs",
         "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]><plist><string>&c;&c;&c;</string></plist>"},
        {"other encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plist><string>x</string></plist>"},
        {"UTF-16", QByteArray("\xFF\xFE<\0p\0", 6)},
        {"other document type", "<?xml version=\"1.0\"?><!DOCTYPE html><plist><true/></plist>"},
        {"content after plist", document("<true/>") + "<true/>"},
        {"bplist-like text", "bplist"},
        {"namespace prefix", "<plist xmlns:a=\"x\"><a:string>q</a:string></plist>"},
        {"XML 1.1", "<?xml version=\"1.1\"?><plist><string>&#1;</string></plist>"},
        {"U+FFFF reference", document("<string>&#xFFFF;</string>")},
        {"nested plist", document("<plist><true/></plist>")},
    };
    for (const auto &c : cases) {
        // Only the presence of a message is required, so its wording can change without touching
        // the table; the row's name identifies a failure.
        const QString error = readError(c.bytes);
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
}

TEST(PropertyListXml, DepthAndObjectCountAreBounded)
{
    // Builds a chain of arrays, each the only element of the one before, so depth equals the
    // number of nested containers.
    auto nested = [](int depth) {
        QByteArray body;
        for (int i = 0; i < depth; ++i)
            body += "<array>";
        for (int i = 0; i < depth; ++i)
            body += "</array>";
        return document(body.constData());
    };
    // 512 levels are the last accepted and 513 the first refused. The run with 100,000 must end
    // with the same error and not by exhausting the stack.
    EXPECT_TRUE(readPropertyList(nested(512)));
    EXPECT_TRUE(readError(nested(513)).contains(QStringLiteral("deeper")));
    EXPECT_TRUE(readError(nested(100'000)).contains(QStringLiteral("deeper")));

    QByteArray many = "<array>";
    for (int i = 0; i < 100; ++i)
        many += "<true/>";
    many += "</array>";
    PlistReadOptions options;
    // The enclosing array counts as an object too: 100 bools and one array make 101, so a limit of
    // 100 fails and 101 passes.
    options.limits.maxObjects = 100;
    EXPECT_TRUE(readError(document(many.constData()), options).contains(QStringLiteral("objects")));
    options.limits.maxObjects = 101;
    EXPECT_TRUE(readPropertyList(document(many.constData()), options));

    // The object limit still stands at 101, which this document meets, so the error must come from
    // its size. The header alone is longer than 100 bytes.
    options.limits.maxBytes = 100;
    EXPECT_TRUE(readError(document(many.constData()), options).contains(QStringLiteral("larger")));
}

TEST(PropertyListXml, WriterRespectsTheSameBounds)
{
    PlistRef deepest = PlistArray::create();
    // The innermost array is level 1 and the loop adds 512 more, giving 513, one beyond what the
    // reader accepts. The writer must not produce a document that the reader would then refuse.
    for (int i = 1; i < 513; ++i) {
        auto outer = PlistArray::create();
        outer->append(deepest);
        deepest = outer;
    }
    EXPECT_FALSE(writePropertyList(*deepest, PlistFormat::Xml));

    auto cyclic = PlistArray::create();
    cyclic->append(cyclic);
    const PlistWriteResult written = writePropertyList(*cyclic, PlistFormat::Xml);
    // A cycle is also endlessly deep, but the message must name the cycle, which tells the caller
    // what to repair.
    EXPECT_TRUE(written.error.contains(QStringLiteral("cycle"))) << written.error.toStdString();
    // Breaks the self-reference so that the array can be released.
    cyclic->clear();

    // A value shared 2^40 times over would write forever: the expanded
    // object count stops it.
    PlistRef shared = PlistValue::fromBool(true);
    // Each round holds the previous value twice, so only 41 objects exist in memory while the
    // written form would have 2 to the power of 40 bools.
    for (int i = 0; i < 40; ++i) {
        auto pair = PlistArray::create();
        pair->append(shared);
        pair->append(shared);
        shared = pair;
    }
    EXPECT_TRUE(writePropertyList(*shared, PlistFormat::Xml).error.contains(QStringLiteral("objects")));

    // Within the object count, a big data shared many times is stopped by
    // the size bound while it is being written.
    const PlistRef blob = PlistValue::fromData(QByteArray(1 << 20, 'x'));
    // The array and its 1000 references count as 1001 objects, so the object limit does not get in
    // first.
    auto many = PlistArray::create();
    for (int i = 0; i < 1000; ++i)
        many->append(blob);
    PlistLimits limits;
    // 8 MiB. One blob of 1 MiB grows to 1,398,104 base64 characters, so the sixth copy already
    // goes past the limit and the writer has to stop long before the thousandth.
    limits.maxBytes = 8 << 20;
    const PlistWriteResult big = writePropertyList(*many, PlistFormat::Xml, limits);
    EXPECT_TRUE(big.error.contains(QStringLiteral("bytes"))) << big.error.toStdString();
    // A failed write hands back no partial output that a caller could mistake for a document.
    EXPECT_TRUE(big.bytes.isEmpty());
}

// Files written by a third implementation (Python's plistlib), kept as the
// fuzzer's seeds: each reads, and the XML and binary forms of one document
// read to equal values.
TEST(PropertyListXml, ReadsFilesOfAnotherWriter)
{
    // The folder's path is a string macro supplied by the build.
    const QDir corpus(QStringLiteral(PLIST_FUZZ_CORPUS));
    const QStringList names = corpus.entryList({QStringLiteral("*.xml"), QStringLiteral("*.bin")}, QDir::Files);
    // A wrong or empty folder would give an empty list, and the loop below would then pass without
    // checking anything.
    ASSERT_GE(names.size(), 8);
    for (const QString &name : names) {
        const PlistReadResult read = readPropertyListFile(corpus.filePath(name));
        ASSERT_TRUE(read) << read.error.toStdString();
        // The format reported by the reader has to agree with the file's ending.
        EXPECT_EQ(read.format, name.endsWith(u".bin") ? PlistFormat::Binary : PlistFormat::Xml) << name.toStdString();
        // Pairs are compared once, from the XML side; a file without a binary partner is only
        // read. The name is copied first because replace() changes the string it is called on.
        if (!name.endsWith(u".xml") || !names.contains(QString(name).replace(QStringLiteral(".xml"), QStringLiteral(".bin"))))
            continue;
        const PlistReadResult binary = readPropertyListFile(corpus.filePath(QString(name).replace(QStringLiteral(".xml"), QStringLiteral(".bin"))));
        ASSERT_TRUE(binary) << binary.error.toStdString();
        EXPECT_TRUE(*binary.value == *read.value) << name.toStdString();
    }
    const PlistReadResult mixed = readPropertyListFile(corpus.filePath(QStringLiteral("mixed.bin")));
    ASSERT_TRUE(mixed);
    // The fourth element needs the unsigned range, so reading it as a signed integer would turn it
    // negative.
    EXPECT_TRUE(mixed.value->asArray()->at(3)->isUnsignedInteger());
    const PlistReadResult uids = readPropertyListFile(corpus.filePath(QStringLiteral("uid.bin")));
    ASSERT_TRUE(uids);
    // 70000 is above 65,535, so this UID takes more than two bytes and checks the wider sizes.
    EXPECT_EQ(uids.value->asDictionary()->arrayForKey(QStringLiteral("$objects"))->at(2)->asUid(), 70000u);
}

TEST(PropertyListXml, FilesAreWrittenAtomicallyAndReadBoundedly)
{
    // The directory and its contents are removed when this object goes out of scope.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("prefs.plist"));
    auto root = PlistDictionary::create();
    root->set(QStringLiteral("k"), PlistValue::fromString(QStringLiteral("v")));
    ASSERT_TRUE(writePropertyListFile(*root, PlistFormat::Xml, path));
    const PlistReadResult read = readPropertyListFile(path);
    ASSERT_TRUE(read) << read.error.toStdString();
    EXPECT_TRUE(*read.value == *root);

    EXPECT_FALSE(readPropertyListFile(dir.filePath(QStringLiteral("missing.plist"))));
    // A folder can often be opened like a file, so it has to be refused explicitly and not read as
    // an empty document.
    EXPECT_FALSE(readPropertyListFile(dir.path())); // a folder

    const QString fifo = dir.filePath(QStringLiteral("fifo.plist"));
    // A named pipe without a writer makes an ordinary open for reading wait for one. The reader
    // must notice what it has been given and answer with an error that asks for a regular file.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const PlistReadResult fromFifo = readPropertyListFile(fifo); // must not block
    EXPECT_FALSE(fromFifo);
    EXPECT_TRUE(fromFifo.error.contains(QStringLiteral("regular"))) << fromFifo.error.toStdString();

    PlistReadOptions small;
    // The size limit applies to files as well; the one written above is far longer than 10 bytes.
    small.limits.maxBytes = 10;
    EXPECT_FALSE(readPropertyListFile(path, small));

    // Missing parent folders are not created, so the write fails and reports it.
    EXPECT_FALSE(writePropertyListFile(*root, PlistFormat::Xml, dir.filePath(QStringLiteral("no/such/folder.plist"))));
}

} // namespace
