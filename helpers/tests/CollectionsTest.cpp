/*
 * Checks the list, set and index-set helpers on inputs small enough to read at a glance. The move
 * tests spell a list as a string of one-letter elements, which letters() splits both for the input
 * and for the expected order. Most tests walk a table whose rows pair an input with its result,
 * and the refused inputs stand beside the accepted ones. No state passes from one test to another,
 * so they run in any order.
 */
#include "helpers/TNCoreUtils/Collections.h"
#include "helpers/TNUtils/IndexSets.h"

#include "platform/foundation/KeyValueCoding.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using namespace TNCoreUtils;
using namespace TNUtils;

// Makes one string of each character up to the closing zero, so "ABCD" gives four elements and ""
// gives the empty list. The text must be Latin-1, one byte to a character.
QStringList letters(const char *text)
{
    QStringList list;
    for (const char *c = text; *c; ++c)
        list << QString(QLatin1Char(*c));
    return list;
}

// The target counts places in the list as it was before the move, and the element lands before the
// one that stood there: A from 0 to 2 in ABCD goes before C, giving BACD. A target equal to the
// count appends, and one more is refused. The source must be an existing element, so an empty list
// refuses even 0 to 0.
TEST(Collections, MovingOneElement)
{
    const struct {
        const char *before;
        quint32 from;
        quint32 to;
        bool moved;
        const char *after;
    } cases[] = {
        {"ABCD", 0, 2, true, "BACD"},
        {"ABCD", 3, 1, true, "ADBC"},
        {"ABCD", 1, 4, true, "ACDB"},
        {"ABCD", 2, 2, true, "ABCD"},
        {"ABCD", 0, 1, true, "ABCD"}, // just before the element at 1: where it was
        {"ABCD", 4, 0, false, "ABCD"},
        {"ABCD", 0, 5, false, "ABCD"},
        {"", 0, 0, false, ""},
    };
    for (const auto &c : cases) {
        // The move works in place, so every row builds its own list; the refused rows then show
        // that a refusal leaves the list as it was.
        QStringList list = letters(c.before);
        EXPECT_EQ(tnMoveObjectAtIndex(list, c.from, c.to), c.moved) << c.before << " " << c.from << "->" << c.to;
        EXPECT_EQ(list, letters(c.after)) << c.before << " " << c.from << "->" << c.to;
    }
}

// The moved elements keep their order and land together before the element that stood at the
// target. Taking 0, 2 and 4 of ABCDE to 3 leaves B and D, and A, C, E go before D: BACED. One
// index past the end refuses the whole move, while an empty set succeeds and changes nothing.
TEST(Collections, MovingABlockOfElements)
{
    const struct {
        const char *before;
        // The braces list single indexes, not a location and a length: {1, 3} means B and D.
        NSIndexSet indexes;
        quint32 to;
        bool moved;
        const char *after;
    } cases[] = {
        {"ABCDE", {0, 1}, 4, true, "CDABE"},
        {"ABCDE", {0, 1}, 5, true, "CDEAB"},
        {"ABCDE", {3, 4}, 0, true, "DEABC"},
        {"ABCDE", {0, 2, 4}, 3, true, "BACED"},
        {"ABCDE", {}, 1, true, "ABCDE"},
        // The target among the moved: before the first element after it that stays.
        {"ABCDE", {1, 2}, 2, true, "ABCDE"},
        {"ABCDE", {1, 3}, 3, true, "ACBDE"},
        {"ABCDE", {3, 4}, 4, true, "ABCDE"},
        // Equal elements: the place is the element's own, not the first equal one's.
        {"XAX", {1}, 2, true, "XAX"},
        {"XYAX", {2}, 3, true, "XYAX"},
        {"AXBX", {0}, 3, true, "XBAX"},
        {"ABC", {1, 3}, 0, false, "ABC"},
    };
    for (const auto &c : cases) {
        QStringList list = letters(c.before);
        EXPECT_EQ(tnMoveObjectsAtIndexes(list, c.indexes, c.to), c.moved) << c.before << " to " << c.to;
        EXPECT_EQ(list, letters(c.after)) << c.before << " to " << c.to;
    }
}

// A free name comes back unchanged. A taken one gets the lowest free number from 1 up, so a gap is
// filled: with "Report" and "Report 2" present the answer is "Report 1".
TEST(Collections, UniqueCopyNames)
{
    const struct {
        QStringList names;
        const char *name;
        const char *expected;
    } cases[] = {
        {{}, "Report", "Report"},
        {{"Other"}, "Report", "Report"},
        {{"Report"}, "Report", "Report 1"},
        {{"Report", "Report 1"}, "Report", "Report 2"},
        {{"Report", "Report 2"}, "Report", "Report 1"},
        {{"report"}, "Report", "Report"}, // strings compare exactly
    };
    for (const auto &c : cases)
        EXPECT_EQ(tnUniqueCopyNameForName(c.names, QString::fromLatin1(c.name)), QString::fromLatin1(c.expected))
            << c.name << " among " << qPrintable(c.names.join(QLatin1Char(',')));
}

TEST(Collections, ElementsByIndexAndByValue)
{
    const QStringList list = letters("AB");
    EXPECT_EQ(tnObjectAtIndex(list, 1), QStringLiteral("B"));
    EXPECT_EQ(tnObjectAtIndex(list, 2), std::nullopt);
    // The largest 32-bit value would become -1 in a signed 32-bit index; it has to count as past
    // the end too.
    EXPECT_EQ(tnObjectAtIndex(list, 4294967295u), std::nullopt);

    // The last row holds its number as a real, so a search for the integer 2 has two candidates.
    const QVariantList rows{QVariantMap{{QStringLiteral("name"), QStringLiteral("a")}, {QStringLiteral("n"), 1}},
                            QVariantMap{{QStringLiteral("name"), QStringLiteral("b")}, {QStringLiteral("n"), 2}},
                            QVariantMap{{QStringLiteral("name"), QStringLiteral("c")}, {QStringLiteral("n"), 2.0}}};
    EXPECT_EQ(tnObjectWithValue(rows, 2, QStringLiteral("n")), rows.at(1)); // the first of two equal numbers
    EXPECT_EQ(tnObjectWithValue(rows, QStringLiteral("c"), QStringLiteral("name")), rows.at(2));
    EXPECT_FALSE(tnObjectWithValue(rows, QStringLiteral("d"), QStringLiteral("name")).isValid());

    // A truth value is written as a number, and an invalid variant still gives an entry, so the
    // result keeps the length of the input.
    EXPECT_EQ(tnStringValues({QStringLiteral("text"), 12, 2.5, true, QVariant()}),
              QStringList({"text", "12", "2.5", "1", "(null)"}));
}

TEST(Collections, FlatteningAndUnions)
{
    // Flattening keeps order and repeats: the 1 of the last list stays although the first has one,
    // and the empty list adds nothing.
    EXPECT_EQ(tnFlattenedMutableArrayOfArrays(QList<QList<int>>{{1, 2}, {}, {3}, {1}}), (QList<int>{1, 2, 3, 1}));
    EXPECT_EQ(tnFlattenedMutableSetOfSets(QList<QSet<int>>{{1, 2}, {2, 3}, {}}), (QSet<int>{1, 2, 3}));
    const QSet<int> receiver{1, 2};
    QSet<int> target{5};
    // The union goes into the second argument; the first is only read.
    tnUnionWithSet(receiver, target);
    EXPECT_EQ(target, (QSet<int>{1, 2, 5}));
    EXPECT_EQ(receiver, (QSet<int>{1, 2}));
}

TEST(Collections, IndexSetsFromNumbersAndBack)
{
    EXPECT_EQ(tnArrayWithIndexes(NSIndexSet()), QList<NSUInteger>());
    // An index set holds an index once and gives it back in ascending order, whatever the order
    // and repeats of the numbers.
    EXPECT_EQ(tnArrayWithIndexes(tnIndexSetWithNumbers(QList<int>{5, 1, 3, 1})), (QList<NSUInteger>{1, 3, 5}));
    EXPECT_EQ(tnArrayWithIndexes(tnIndexSetWithNumbers(QSet<quint32>{7, 2})), (QList<NSUInteger>{2, 7}));
    // As the platform's unsigned 32-bit value: -1 wraps, a real is cut, a non-number is passed over.
    EXPECT_EQ(tnArrayWithIndexes(tnIndexSetWithNumbers(QVariantList{-1, 2.7, QStringLiteral("4"), QVariant(), true})),
              (QList<NSUInteger>{1, 2, 4294967295u}));
    // A real that is not a number, or is far beyond 32 bits, is passed over instead of becoming
    // some arbitrary index.
    EXPECT_EQ(tnArrayWithIndexes(tnIndexSetWithNumbers(QList<double>{std::nan(""), 1e300, 3.5})), (QList<NSUInteger>{3}));
}

TEST(Collections, TheNullObjectEnumeratesAsEmpty)
{
    int seen = 0;
    // Counts the passes of the loop, since a null object taken for a single element would give
    // one.
    for (const QVariant &element : objectEnumerator(platform::nullObject())) {
        Q_UNUSED(element);
        ++seen;
    }
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(objectEnumerator(QVariant()), QVariantList());
    EXPECT_EQ(objectEnumerator(QVariantList{1, 2}), (QVariantList{1, 2}));
}

TEST(Collections, IdentifiersAreNewEachTimeInTheCanonicalForm)
{
    const QString first = tnUUID();
    const QString second = tnUUID();
    // The fixed 4 and the group starting with 8, 9, A or B are the version and variant marks of a
    // random UUID. Lower-case digits do not match.
    const QRegularExpression canonical(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"));
    EXPECT_TRUE(canonical.match(first).hasMatch()) << qPrintable(first);
    EXPECT_NE(first, second);
}

} // namespace
