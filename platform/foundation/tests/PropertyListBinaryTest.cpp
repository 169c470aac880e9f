/*
 * Checks the binary property list reader and writer against hand-built and generated files. Bplist
 * assembles a file from raw object bytes and lets a test falsify the trailer or offset table;
 * readOne wraps a single object this way, and readError reduces a read to its error text.
 * sampleDocument supplies one tree of many value kinds and size boundaries for the round trips
 * through binary and XML. malformedCorpus builds the broken files: one test requires an error for
 * each, another that selected errors name the cause. The remaining tests pin exact output bytes,
 * limits and what the writer refuses.
 */
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <cmath>
#include <iostream>
#include <limits>

using namespace platform;

namespace {

// Builds a bplist00 file from raw object encodings, with every trailer
// field open to tampering.
struct Bplist {
    // Each entry is one complete encoded object, marker byte included. Its position here is the
    // number that references and top use.
    std::vector<QByteArray> objects;
    // Only the trailer carries this number. References are written by hand inside the objects, so
    // their width there has to agree with it.
    unsigned refSize = 1;
    // Sets both the trailer byte and the width of the table entries. Offsets keep only that many
    // low bytes, so a file with an object starting past byte 255 needs a width of 2 or more.
    unsigned offsetSize = 1;
    quint64 top = 0;
    std::optional<quint64> objectCount;   // default: objects.size()
    std::optional<quint64> tableOffset;   // default: where the table is
    // Matched to objects by position. A shorter list or an empty entry leaves the real offset in
    // place, so one object can be misplaced alone.
    std::vector<std::optional<quint64>> offsetOverrides;

    QByteArray bytes() const
    {
        QByteArray out("bplist00");
        std::vector<quint64> offsets;
        for (const QByteArray &object : objects) {
            offsets.push_back(quint64(out.size()));
            out += object;
        }
        // The table starts straight after the last object: with the single object 0x09 that is 8 +
        // 1 = 9.
        const quint64 table = quint64(out.size());
        for (size_t i = 0; i < offsets.size(); ++i) {
            quint64 offset = i < offsetOverrides.size() && offsetOverrides[i] ? *offsetOverrides[i] : offsets[i];
            // Big-endian, as the format requires: at width 2, offset 300 goes out as 01 2C.
            for (unsigned k = offsetSize; k-- > 0;)
                out.append(char(offset >> (8 * k)));
        }
        // The trailer takes 32 bytes: these six zeros, the two size bytes and three 64-bit
        // numbers.
        out += QByteArray(6, '\0');
        out.append(char(offsetSize)).append(char(refSize));
        auto be64 = [&out](quint64 v) {
            for (int k = 8; k-- > 0;)
                out.append(char(v >> (8 * k)));
        };
        be64(objectCount.value_or(objects.size()));
        be64(top);
        be64(tableOffset.value_or(table));
        return out;
    }
};

// Takes ints so that bytes such as 0xFF need no cast; each is cut to its low eight bits.
QByteArray raw(std::initializer_list<int> bytes)
{
    QByteArray out;
    for (int b : bytes)
        out.append(char(b));
    return out;
}

// Empty means the read succeeded, so callers test for a non-empty text. The format check holds for
// failed reads too: the reader has to recognise the input as binary before it rejects it.
QString readError(const QByteArray &bytes, const PlistReadOptions &options = {})
{
    const PlistReadResult result = readPropertyList(bytes, options);
    EXPECT_EQ(result.format, PlistFormat::Binary);
    return result ? QString() : result.error;
}

// Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
// After a failed read the test goes on with whatever value the result holds.
PlistRef readOne(const QByteArray &object)
{
    Bplist plist;
    plist.objects = {object};
    const PlistReadResult result = readPropertyList(plist.bytes());
    EXPECT_TRUE(result) << result.error.toStdString();
    return result.value;
}

// The order of the numbers array matters to RoundTripsExactly: item 11 has to be the largest
// unsigned value, and the two dates have to come last.
std::shared_ptr<PlistDictionary> sampleDocument()
{
    auto root = PlistDictionary::create();
    root->set(QStringLiteral("zeta"), PlistValue::fromString(QStringLiteral("ascii")));
    root->set(QStringLiteral("alpha"), PlistValue::fromString(QStringLiteral("caf\u00e9 \U0001F600")));
    root->set(QStringLiteral("\u00e9t\u00e9"), PlistValue::fromString(QStringLiteral("zeta"))); // same text as a key
    auto numbers = PlistArray::create();
    // Values on both sides of the 1, 2, 4 and 8 byte widths, so an off-by-one in the writer's
    // choice of width shows up as a changed number.
    for (qint64 v : {qint64(0), qint64(1), qint64(255), qint64(256), qint64(65535), qint64(65536), qint64(-1),
                     qint64(4294967295LL), qint64(4294967296LL), std::numeric_limits<qint64>::max(),
                     std::numeric_limits<qint64>::min()})
        numbers->append(PlistValue::fromInteger(v));
    numbers->append(PlistValue::fromUnsigned(std::numeric_limits<quint64>::max()));
    // 2^63 is the first value that a signed 64-bit integer cannot hold.
    numbers->append(PlistValue::fromUnsigned(9223372036854775808ull));
    numbers->append(PlistValue::fromReal(1.0));
    // Both zeros are present because they compare equal as doubles: a writer that shared them as
    // one object would lose a sign. The NaN needs a value comparison that, unlike the double
    // operator, treats it as equal to itself.
    numbers->append(PlistValue::fromReal(-0.0));
    numbers->append(PlistValue::fromReal(0.0));
    numbers->append(PlistValue::fromReal(std::nan("")));
    numbers->append(PlistValue::fromBool(true));
    numbers->append(PlistValue::fromBool(false));
    numbers->append(PlistValue::fromUid(0));
    numbers->append(PlistValue::fromUid(300));
    numbers->append(PlistValue::fromUid(std::numeric_limits<quint64>::max()));
    // Half a second before the start of 2001, so both the sign and the fraction have to survive.
    numbers->append(PlistValue::fromDate(PlistDate{-0.5}));
    numbers->append(PlistValue::fromDate(PlistDate{7.25e8}));
    root->set(QStringLiteral("numbers"), numbers);
    // A marker has room for counts up to 14. 300 needs a separate count object, and a two-byte
    // one.
    root->set(QStringLiteral("data"), PlistValue::fromData(QByteArray(300, '\x7f')));
    root->set(QStringLiteral("empty data"), PlistValue::fromData(QByteArray()));
    // Not ASCII, so it is stored as UTF-16, and 70000 units exceed what a two-byte count can
    // express.
    root->set(QStringLiteral("long"), PlistValue::fromString(QString(70000, u'\u4e2d')));
    auto nested = PlistDictionary::create();
    nested->set(QStringLiteral("inner"), PlistArray::create());
    nested->set(QStringLiteral("empty"), PlistDictionary::create());
    root->set(QStringLiteral("nested"), nested);
    root->set(QStringLiteral("again"), nested); // written twice, read as two
    return root;
}

TEST(PropertyListBinary, WritesTheMinimalForm)
{
    const QByteArray written = writePropertyList(*PlistValue::fromBool(true), PlistFormat::Binary).bytes;
    // Byte by byte: the header, the object 09 at offset 8, a table with the single entry 08, then
    // the trailer with six zeros, offset size 1, reference size 1, one object, top object 0 and
    // the table at 9.
    EXPECT_EQ(written.toHex().toStdString(),
              "62706c6973743030" "09" "08"
              "000000000000" "01" "01" "0000000000000001" "0000000000000000" "0000000000000009");
    // An array of "a", "a", 1 and 1.0: the two "a" share one object, 1 and
    // 1.0 do not.
    auto array = PlistArray::create();
    array->append(PlistValue::fromString(QStringLiteral("a")));
    array->append(PlistValue::fromString(QStringLiteral("a")));
    array->append(PlistValue::fromInteger(1));
    array->append(PlistValue::fromReal(1.0));
    const QByteArray shared = writePropertyList(*array, PlistFormat::Binary).bytes;
    // Skips the 8-byte header and takes the four distinct objects. a4 is an array of four whose
    // references are 1, 1, 2 and 3: the root is object 0 and the others are numbered as they are
    // first met.
    EXPECT_EQ(shared.mid(8, 5 + 2 + 2 + 9).toHex().toStdString(),
              "a401010203" "5161" "1001" "233ff0000000000000");
}

TEST(PropertyListBinary, RoundTripsExactly)
{
    const auto root = sampleDocument();
    const PlistWriteResult written = writePropertyList(*root, PlistFormat::Binary);
    ASSERT_TRUE(written) << written.error.toStdString();
    const PlistReadResult read = readPropertyList(written.bytes);
    ASSERT_TRUE(read) << read.error.toStdString();
    EXPECT_EQ(read.format, PlistFormat::Binary);
    EXPECT_TRUE(*read.value == *root);
    const auto dictionary = read.value->asDictionary();
    EXPECT_FALSE(dictionary->isMutable());
    EXPECT_EQ(dictionary->keys(), root->keys());
    // A shared reference comes back as two objects: the result is a tree.
    EXPECT_NE(dictionary->value(QStringLiteral("nested")), dictionary->value(QStringLiteral("again")));
    // Item 11 is 2^64 - 1. Read as signed it would turn into -1.
    EXPECT_TRUE(dictionary->value(QStringLiteral("numbers"))->asArray()->at(11)->isUnsignedInteger());

    PlistReadOptions options;
    options.containers = PlistMutability::Mutable;
    const PlistReadResult mutableRead = readPropertyList(written.bytes, options);
    ASSERT_TRUE(mutableRead);
    EXPECT_TRUE(mutableRead.value->asDictionary()->dictionaryForKey(QStringLiteral("nested"))->isMutable());
    EXPECT_TRUE(mutableRead.value->asDictionary()->set(QStringLiteral("new"), PlistValue::fromBool(true)));

    // And the same document through XML and back to binary: equal again,
    // the dates aside (XML keeps whole seconds).
    auto noDates = std::static_pointer_cast<PlistDictionary>(deepCopy(*root, PlistMutability::Mutable));
    auto numbers = noDates->arrayForKey(QStringLiteral("numbers"));
    // The dates are the last two items, so two removals from the end drop just them. The deep copy
    // keeps root unchanged.
    numbers->removeAt(numbers->count() - 1);
    numbers->removeAt(numbers->count() - 1);
    const PlistRef viaXml = readPropertyList(writePropertyList(*noDates, PlistFormat::Xml).bytes).value;
    ASSERT_TRUE(viaXml);
    EXPECT_TRUE(*viaXml == *noDates);
}

// The low four bits of an integer marker give the width as a power of two: 0x13 means 2^3 = 8
// bytes. Widths 1, 2 and 4 are read as unsigned and 8 as two's complement, which is why FF gives
// 255 but eight bytes ending in FE give -2.
TEST(PropertyListBinary, ReadsEveryIntegerWidth)
{
    EXPECT_EQ(readOne(raw({0x10, 0xFF}))->asInteger(), 255);
    EXPECT_EQ(readOne(raw({0x11, 0xFF, 0xFF}))->asInteger(), 65535);
    EXPECT_EQ(readOne(raw({0x12, 0xFF, 0xFF, 0xFF, 0xFF}))->asInteger(), 4294967295LL);
    EXPECT_EQ(readOne(raw({0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}))->asInteger(), -2);
    const PlistRef big = readOne(raw({0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_TRUE(big->isUnsignedInteger());
    EXPECT_EQ(big->asUnsigned(), std::numeric_limits<quint64>::max());
    // Width alone does not make a value unsigned: 5 stored in 16 bytes comes back as an ordinary
    // signed integer.
    const PlistRef small16 = readOne(raw({0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5}));
    EXPECT_FALSE(small16->isUnsignedInteger());
    EXPECT_EQ(small16->asInteger(), 5);
    // The upper eight bytes are pure sign extension, so the lower eight hold the value: FB at the
    // end gives -5.
    const PlistRef negative16 = readOne(raw({0x14, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                             0xFF, 0xFF, 0xFF, 0xFF, 0xFB}));
    EXPECT_EQ(negative16->asInteger(), -5);
    EXPECT_EQ(readOne(raw({0x22, 0x3F, 0xC0, 0, 0}))->asReal(), 1.5);
    // 2^31 seconds, one more than a signed 32-bit count can hold.
    EXPECT_EQ(readOne(raw({0x33, 0x41, 0xE0, 0, 0, 0, 0, 0, 0}))->asDate(), PlistDate{2147483648.0});
    // A UID marker stores the byte count less one, so 0x81 is followed by two bytes: 0x0102 = 258.
    EXPECT_EQ(readOne(raw({0x81, 0x01, 0x02}))->asUid(), 258u);
    // The count is in UTF-16 units, not bytes or characters: 2 units are 4 bytes and here form one
    // surrogate pair.
    EXPECT_EQ(readOne(raw({0x62, 0xD8, 0x3D, 0xDE, 0x00}))->asString(), QStringLiteral("\U0001F600"));
    // A low nibble of F says that the count follows as an integer object, here 10 01. The reader
    // accepts this longer form even though 1 would fit in the marker.
    EXPECT_EQ(readOne(raw({0x5F, 0x10, 0x01, 'x'}))->asString(), QStringLiteral("x"));
}

// The name is also the lookup key in ReasonsNameTheProblem, so renaming a case means changing it
// there as well.
struct Malformed {
    const char *name;
    QByteArray bytes;
};

std::vector<Malformed> malformedCorpus()
{
    std::vector<Malformed> cases;
    auto add = [&cases](const char *name, const QByteArray &bytes) { cases.push_back({name, bytes}); };
    auto one = [](const QByteArray &object) {
        Bplist p;
        p.objects = {object};
        return p.bytes();
    };
    const QByteArray valid = one(raw({0x09}));

    add("magic only", "bplist00");
    add("other version", QByteArray(valid).replace(6, 2, "01"));
    add("bplist15", QByteArray(valid).replace(6, 2, "15"));
    // The kept trailer still puts the table at 9, but in this 40-byte file the trailer itself
    // begins at 8, leaving no room for an object or a table.
    add("header and trailer, no object", QByteArray("bplist00") + valid.right(32));
    {
        // One Bplist serves this whole group, so each field is put back before the next is
        // changed. Otherwise a case would carry two defects and could pass for the wrong reason.
        Bplist p;
        p.objects = {raw({0x09})};
        p.offsetSize = 0;
        add("offset size 0", p.bytes());
        p.offsetSize = 9;
        add("offset size 9", p.bytes());
        p.offsetSize = 1;
        p.refSize = 0;
        add("reference size 0", p.bytes());
        p.refSize = 1;
        p.objectCount = 0;
        add("no objects", p.bytes());
        p.objectCount = 1ull << 62;
        add("huge object count", p.bytes());
        // The file has one table entry, at byte 9. A second would be read from byte 10, where the
        // trailer begins.
        p.objectCount = 2;
        add("object count past the table", p.bytes());
        p.objectCount.reset();
        p.top = 1;
        add("top past the objects", p.bytes());
        p.top = ~0ull;
        add("top huge", p.bytes());
        p.top = 0;
        p.tableOffset = 4;
        add("table inside the header", p.bytes());
        p.tableOffset = 1000;
        add("table past the end", p.bytes());
        // 2^64 - 11: adding the 32-byte trailer wraps round to 21, which a bounds check by plain
        // addition would accept.
        p.tableOffset = ~0ull - 10;
        add("table offset overflowing", p.bytes());
        p.tableOffset.reset();
        // Byte 9 is where the table starts, the first position that can no longer hold an object.
        p.offsetOverrides = {9};
        add("offset at the table", p.bytes());
        p.offsetOverrides = {3};
        add("offset in the header", p.bytes());
        p.offsetOverrides = {0xFF};
        add("offset past the end", p.bytes());
    }
    add("null object", one(raw({0x00})));
    add("fill object", one(raw({0x0F})));
    add("integer of 32 bytes", one(raw({0x15, 0, 0})));
    add("truncated integer", one(raw({0x13, 1, 2})));
    // The upper half is 1 and the lower half 0, which is 2^64, one more than the largest unsigned
    // 64-bit value.
    add("16-byte integer out of range", one(raw({0x14, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0})));
    // The upper half says negative but the lower half lacks the sign bit: the number is 1 - 2^64,
    // far below the signed 64-bit minimum.
    add("16-byte negative with positive low", one(raw({0x14, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0,
                                                      0, 0, 0, 0, 1})));
    add("real of 2 bytes", one(raw({0x21, 0, 0})));
    add("truncated real", one(raw({0x23, 0, 0})));
    add("date of 4 bytes", one(raw({0x32, 0, 0, 0, 0})));
    add("truncated data", one(raw({0x45, 1, 2})));
    add("data count not an integer", one(raw({0x4F, 0x23, 0, 0, 0, 0, 0, 0, 0, 0})));
    // The count itself is a plausible 1 and its byte is present; the 16-byte width is what has to
    // be refused.
    add("data count of 16 bytes", one(raw({0x4F, 0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 'x'})));
    add("negative data count", one(raw({0x4F, 0x13, 0x80, 0, 0, 0, 0, 0, 0, 0})));
    add("huge data count", one(raw({0x4F, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})));
    // 2^62 units of two bytes make 2^63 bytes, which overflows a signed 64-bit size if multiplied
    // before it is checked.
    add("huge string count", one(raw({0x6F, 0x13, 0x40, 0, 0, 0, 0, 0, 0, 0})));
    // The byte after this marker already belongs to the offset table, so objects have to be
    // bounded by the table and not by the end of the file.
    add("count past the end", one(raw({0x4F})));
    add("NUL in an ASCII string", one(raw({0x53, 'a', 0, 'b'})));
    add("high byte in an ASCII string", one(raw({0x52, 'a', 0xE9})));
    add("lone high surrogate", one(raw({0x61, 0xD8, 0x00})));
    add("lone low surrogate", one(raw({0x62, 0xDC, 0x00, 0, 'a'})));
    add("swapped surrogates", one(raw({0x62, 0xDE, 0x00, 0xD8, 0x3D})));
    add("NUL in a UTF-16 string", one(raw({0x61, 0, 0})));
    add("odd UTF-16 length", one(raw({0x62, 0, 'a', 0})));
    add("UTF-8 string marker", one(raw({0x71, 'a'})));
    add("UID of 9 bytes", one(raw({0x88, 1, 2, 3, 4, 5, 6, 7, 8, 9})));
    add("set", one(raw({0xC0})));
    add("ordered set", one(raw({0xB0})));
    add("unknown marker 0x9", one(raw({0x90})));
    add("unknown marker 0xE", one(raw({0xE0})));
    add("unknown marker 0xF", one(raw({0xF0})));
    add("array refs past the end", one(raw({0xA3, 0})));
    add("huge array count", one(raw({0xAF, 0x13, 0x3F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})));
    // 2^31 - 1 pairs need twice as many references, 4294967294, which no longer fits in a signed
    // 32-bit number.
    add("huge dictionary count", one(raw({0xDF, 0x12, 0x7F, 0xFF, 0xFF, 0xFF})));
    {
        Bplist p;
        p.objects = {raw({0xA1, 5}), raw({0x09})};
        add("reference out of range", p.bytes());
        p.objects = {raw({0xA1, 0})};
        add("array containing itself", p.bytes());
        // Object 0 is an array holding dictionary 1, whose value refers back to 0. Comparing a
        // container with its direct children would miss this; the whole chain of open containers
        // counts.
        p.objects = {raw({0xA1, 1}), raw({0xD1, 2, 0}), raw({0x51, 'k'})};
        add("two containers containing each other", p.bytes());
        p.objects = {raw({0xD1, 1, 2}), raw({0x10, 1}), raw({0x09})};
        add("integer key", p.bytes());
        p.objects = {raw({0xD1, 0, 1}), raw({0x09})};
        add("container as key", p.bytes());
        p.objects = {raw({0xD2, 1, 1, 2, 2}), raw({0x51, 'k'}), raw({0x09})};
        add("duplicate key", p.bytes());
        // The same key k once as ASCII and once as UTF-16. They are different objects, so
        // duplicates have to be found by decoded text, not by reference number.
        p.objects = {raw({0xD2, 1, 2, 3, 3}), raw({0x51, 'k'}), raw({0x61, 0, 'k'}), raw({0x09})};
        add("duplicate key in two encodings", p.bytes());
        p.objects = {raw({0xA1, 1}), raw({0x0F})};
        add("fill inside an array", p.bytes());
    }
    {
        // 600 arrays, each holding the next.
        Bplist p;
        p.refSize = 2;
        p.offsetSize = 2;
        // References are two bytes, high byte first: object 299 points to 300 as 01 2C. The last
        // object is an empty array, so the chain ends and depth is the only defect.
        for (int i = 0; i < 600; ++i)
            p.objects.push_back(i == 599 ? raw({0xA0}) : raw({0xA1, (i + 1) >> 8, (i + 1) & 0xFF}));
        add("600 nested arrays", p.bytes());
    }
    {
        // 64 arrays, each holding the next twice: 2^64 objects expanded.
        Bplist p;
        for (int i = 0; i < 64; ++i)
            p.objects.push_back(i == 63 ? raw({0x09}) : raw({0xA2, i + 1, i + 1}));
        add("shared references blowing up", p.bytes());
    }
    {
        // A 1 MiB string referenced by a million-item array would expand
        // to a terabyte: it stays one decoded string, and the count stops it.
        Bplist p;
        // All references are the single byte 01, the string's number. The string starts at 8 + 6 +
        // 1048577 = 1048591, hence the 4-byte offsets.
        p.refSize = 1;
        p.offsetSize = 4;
        QByteArray array = raw({0xAF, 0x12, 0x00, 0x10, 0x00, 0x01}); // 1 048 577 items
        array += QByteArray(1048577, '\x01');
        p.objects = {array, raw({0x5F, 0x12, 0x00, 0x10, 0x00, 0x00}) + QByteArray(1 << 20, 'x')};
        add("a big string shared a million times", p.bytes());
    }
    // Every proper prefix of a valid file with several objects.
    {
        auto root = PlistDictionary::create();
        root->set(QStringLiteral("a"), PlistValue::fromString(QStringLiteral("b")));
        root->set(QStringLiteral("list"), PlistArray::create(PlistMutability::Mutable, {PlistValue::fromInteger(-7)}));
        const QByteArray whole = writePropertyList(*root, PlistFormat::Binary).bytes;
        // Starts at 6 because readError expects the format to be recognised, and that takes the
        // six letters of the magic. The full length is left out since that file is valid.
        for (qsizetype n = 6; n < whole.size(); ++n)
            cases.push_back({"truncated", whole.left(n)});
    }
    return cases;
}

TEST(PropertyListBinary, MalformedInputsAreErrors)
{
    QElapsedTimer timer;
    timer.start();
    for (const Malformed &c : malformedCorpus()) {
        const QString error = readError(c.bytes);
        // Prints 64 bytes at most: the shared string case alone is over 2 MB.
        EXPECT_FALSE(error.isEmpty()) << c.name << ": " << c.bytes.left(64).toHex().toStdString();
        if (qEnvironmentVariableIsSet("PLIST_SHOW_REASONS"))
            std::cout << c.name << " -> " << error.toStdString() << "\n";
    }
    // Includes building the corpus. A reader that expanded the shared references before counting
    // them would be caught here if not by memory.
    EXPECT_LT(timer.elapsed(), 10'000);
}

TEST(PropertyListBinary, ReasonsNameTheProblem)
{
    const std::vector<Malformed> corpus = malformedCorpus();
    auto errorOf = [&](const char *name) {
        for (const Malformed &c : corpus)
            if (std::string(c.name) == name)
                return readError(c.bytes);
        // Contains none of the words looked for below, so a misspelt or renamed case fails instead
        // of passing unnoticed.
        return QStringLiteral("no such case");
    };
    EXPECT_TRUE(errorOf("array containing itself").contains(QStringLiteral("cycle")));
    EXPECT_TRUE(errorOf("two containers containing each other").contains(QStringLiteral("cycle")));
    EXPECT_TRUE(errorOf("600 nested arrays").contains(QStringLiteral("deeper")));
    EXPECT_TRUE(errorOf("shared references blowing up").contains(QStringLiteral("objects")));
    EXPECT_TRUE(errorOf("a big string shared a million times").contains(QStringLiteral("objects")));
    EXPECT_TRUE(errorOf("duplicate key in two encodings").contains(QStringLiteral("twice")));
    EXPECT_TRUE(errorOf("lone high surrogate").contains(QStringLiteral("surrogate")));
    EXPECT_TRUE(errorOf("NUL in an ASCII string").contains(QStringLiteral("NUL")));
    EXPECT_TRUE(errorOf("reference out of range").contains(QStringLiteral("reference")));
}

// The limit counts objects as expanded and is inclusive: 1 + 2 + 4 up to 1024 makes 2047, which
// passes at 2047 and fails at 2046, although the file stores only 11 objects.
TEST(PropertyListBinary, SharedReferencesWithinTheLimitExpand)
{
    // 10 levels of [next, next]: 2^11 - 1 objects as expanded.
    Bplist p;
    for (int i = 0; i < 11; ++i)
        p.objects.push_back(i == 10 ? raw({0x51, 'x'}) : raw({0xA2, i + 1, i + 1}));
    PlistReadOptions options;
    options.limits.maxObjects = 2047;
    const PlistReadResult read = readPropertyList(p.bytes(), options);
    ASSERT_TRUE(read) << read.error.toStdString();
    EXPECT_NE(read.value->asArray()->at(0), read.value->asArray()->at(1));
    options.limits.maxObjects = 2046;
    EXPECT_FALSE(readPropertyList(p.bytes(), options));
}

TEST(PropertyListBinary, DepthLimitCountsContainers)
{
    // The innermost empty array counts as a level too, so depth 512 is 511 arrays with one item
    // and one without. This pins the default limit at exactly 512.
    auto nested = [](int depth) {
        Bplist p;
        p.refSize = 2;
        p.offsetSize = 2;
        for (int i = 0; i < depth; ++i)
            p.objects.push_back(i == depth - 1 ? raw({0xA0}) : raw({0xA1, (i + 1) >> 8, (i + 1) & 0xFF}));
        return p.bytes();
    };
    EXPECT_TRUE(readPropertyList(nested(512)));
    EXPECT_FALSE(readPropertyList(nested(513)));
}

TEST(PropertyListBinary, WriterRefusesCyclesAndBadStrings)
{
    auto cyclic = PlistDictionary::create();
    cyclic->set(QStringLiteral("self"), cyclic);
    EXPECT_TRUE(writePropertyList(*cyclic, PlistFormat::Binary).error.contains(QStringLiteral("cycle")));
    // The dictionary holds a shared pointer to itself; without this it would never be freed.
    cyclic->clear();
    EXPECT_FALSE(writePropertyList(*PlistValue::fromString(QString(QChar(0xDC00))), PlistFormat::Binary));
    auto badKey = PlistDictionary::create();
    // Keys have to pass the same check as string values.
    badKey->set(QString(QChar(0)), PlistValue::fromBool(true));
    EXPECT_FALSE(writePropertyList(*badKey, PlistFormat::Binary));
    // Control characters are fine in binary (not in XML).
    const PlistRef bell = PlistValue::fromString(QStringLiteral("\a"));
    EXPECT_TRUE(*readPropertyList(writePropertyList(*bell, PlistFormat::Binary).bytes).value == *bell);
    EXPECT_FALSE(writePropertyList(*bell, PlistFormat::Xml));
    PlistLimits tiny;
    // Header and trailer alone take 40 bytes, so no binary file can fit into 20.
    tiny.maxBytes = 20;
    EXPECT_FALSE(writePropertyList(*PlistValue::fromString(QStringLiteral("long enough")), PlistFormat::Binary, tiny));
}

} // namespace
