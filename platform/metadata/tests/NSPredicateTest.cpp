/*
 * Runs the predicate parser over two tables of formats, one it must accept and one it must refuse.
 * Both go through parsePredicateFormat, whose result is expected to hold either a predicate and an
 * empty error, or no predicate and an error that ends in a position. The last test calls
 * predicateWithFormat instead, which returns just an optional, so the reason for the failure is
 * read from the notice given to the system observer.
 */
#include "platform/metadata/NSPredicate.h"

#include "platform/foundation/SystemObserver.h"

#include <gtest/gtest.h>

namespace {

using platform::PredicateComparison;

// The arguments fill the %K and %@ placeholders from left to right. The expected comparisons stand
// in the order of the text with the key first, whichever side it was written on: "%@==%K" with "x"
// and "key" gives {"key", "x"}.
struct GoodCase {
    QByteArray format;
    QVariantList arguments;
    QList<PredicateComparison> expected;
};

TEST(NSPredicate, ParsesEqualityConjunctions)
{
    // Grouping leaves no trace in the result: a bracketed pair joined to a third comparison gives
    // one flat list of three. The row with 64 nested parentheses sits at the depth limit, as 65
    // are refused in the next test.
    const GoodCase cases[] = {
        {"%K = %@ AND %K = %@",
         {"kMDItemKind", "Application", "kMDItemFSName", "Frestle.app"},
         {{"kMDItemKind", "Application"}, {"kMDItemFSName", "Frestle.app"}}},
        {"%K == %@", {"path", "/Applications/Frestle.app"}, {{"path", "/Applications/Frestle.app"}}},
        {"kMDItemFSName == \"Frestle.app\"", {}, {{"kMDItemFSName", "Frestle.app"}}},
        {"'a b' = name", {}, {{"name", "a b"}}}, // the key may stand on the right
        {"%@==%K", {"x", "key"}, {{"key", "x"}}},
        {"(a = '1' && b = \"2\") and c == %@", {"3"}, {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
        {"((a = '1'))", {}, {{"a", "1"}}},
        {QByteArray(64, '(') + "a = '1'" + QByteArray(64, ')'), {}, {{"a", "1"}}},
        {"a = 'it\\'s \\\"q\\\" \\\\ \\n'", {}, {{"a", "it's \"q\" \\ \n"}}},
        {"  a\t=  %@  ", {42}, {{"a", 42}}}, // %@ takes any value
        {"名前 = 'Résumé 日本'", {}, {{"名前", "Résumé 日本"}}},
    };
    for (const GoodCase &c : cases) {
        SCOPED_TRACE(c.format.constData());
        // The formats are held as UTF-8 bytes, so they are decoded here; the row with a non-ASCII
        // key and value depends on it.
        const platform::PredicateParseResult result =
            platform::parsePredicateFormat(QString::fromUtf8(c.format), c.arguments);
        // This must be an ASSERT, because the next line dereferences the predicate. One refused
        // format therefore ends the test, and the rows after it do not run.
        ASSERT_TRUE(result.predicate) << result.error.toStdString();
        EXPECT_EQ(result.predicate->comparisons(), c.expected);
        EXPECT_TRUE(result.error.isEmpty());
    }
}

struct BadCase {
    QByteArray format;
    QVariantList arguments;
    const char *error;
};

TEST(NSPredicate, RefusesWhatItDoesNotSupportWithAReason)
{
    // Positions count characters from zero: eight stand before OR in "%K = %@ OR %K = %@". Where
    // the format stops before a needed token, the position is its length, as 11 for "a = 'x' AND".
    // A comparison of two keys or of two values is reported at its operator instead.
    const BadCase cases[] = {
        {"", {}, "unexpected end of format at position 0"},
        {"%K = %@ OR %K = %@", {"a", "1", "b", "2"}, "OR is not supported at position 8"},
        {"a = '1' || b = '2'", {}, "OR is not supported at position 8"},
        {"NOT a = '1'", {}, "\"NOT\" is not supported at position 0"},
        {"%K != %@", {"a", "1"}, "the operator \"!=\" is not supported at position 3"},
        {"a <= '1'", {}, "the operator \"<=\" is not supported at position 2"},
        {"a =< '1'", {}, "the operator \"=<\" is not supported at position 2"},
        {"name LIKE 'F*'", {}, "the operator \"LIKE\" is not supported at position 5"},
        {"name IN %@", {"x"}, "the operator \"IN\" is not supported at position 5"},
        {"name ==[c] 'x'", {}, "comparison options such as [c] are not supported at position 7"},
        {"a.b = 'x'", {}, "expected \"=\" or \"==\", found \".\" at position 1"},
        {"a", {}, "expected \"=\" or \"==\", found the end at position 1"},
        {"%K = %d", {"a", 1}, "the placeholder \"%d\" is not supported at position 5"},
        {"a = %", {}, "a lone \"%\" ends the format at position 4"},
        {"count = 3", {}, "numbers are not supported at position 8"},
        {"a = TRUE", {}, "\"TRUE\" is not supported at position 4"},
        {"%K = %@", {"a"}, "the format uses more arguments than the 1 given at position 5"},
        {"%K = %@", {"a", "1", "extra"}, "3 arguments given but the format uses 2 at position 7"},
        {"%K = %@", {42, "1"}, "%K needs a non-empty string argument at position 0"},
        {"%K = %@", {"", "1"}, "%K needs a non-empty string argument at position 0"},
        {"a = \"open", {}, "unterminated quoted string at position 4"},
        {"a = 'x\\qy'", {}, "unsupported escape in a quoted string at position 6"},
        {"(a = 'x'", {}, "expected \")\" at position 8"},
        {"()", {}, "unexpected \")\" at position 1"},
        {"a = 'x')", {}, "unexpected text at position 7"},
        {QByteArray(65, '(') + "a = 'x'" + QByteArray(65, ')'), {}, "parentheses nest too deeply at position 64"},
        {"a = 'x' AND", {}, "unexpected end of format at position 11"},
        {"a = 'x' b = 'y'", {}, "expected AND at position 8"},
        {"a = b", {}, "a comparison of two keys is not supported at position 2"},
        {"'a' = 'b'", {}, "a comparison needs a key on one side at position 4"},
    };
    for (const BadCase &c : cases) {
        SCOPED_TRACE(c.format.constData());
        const platform::PredicateParseResult result =
            platform::parsePredicateFormat(QString::fromUtf8(c.format), c.arguments);
        // Nothing below dereferences the predicate, so a mismatch does not stop the loop and the
        // remaining rows are still checked.
        EXPECT_FALSE(result.predicate);
        EXPECT_EQ(result.error.toStdString(), c.error);
    }
}

TEST(NSPredicate, FormatThatDoesNotParseIsLoggedAndGivesNone)
{
    QStringList lines;
    platform::setSystemObserver([&lines](const platform::SystemNotice &notice) { lines << notice.text; });
    const std::optional<NSPredicate> predicate =
        NSPredicate::predicateWithFormat(QStringLiteral("%K LIKE %@"), {"a", "b"});
    // The observer holds a reference to the local list, so it is replaced before the test returns.
    platform::setSystemObserver({});

    EXPECT_FALSE(predicate);
    // Comparing the whole list also proves that a single notice was sent. It quotes the format
    // with its placeholders unfilled.
    EXPECT_EQ(lines, QStringList{QStringLiteral(
                         "NSPredicate: cannot parse \"%K LIKE %@\": the operator \"LIKE\" is not "
                         "supported at position 3")});
}

} // namespace
