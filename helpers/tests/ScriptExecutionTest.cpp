// Script execution and the quoting rules the helper library's scripts rest
// on: a hostile text survives the trip into a script's string and back, and
// a shell reads a quoted form back as the same text.
#include "helpers/TNCoreUtils/ScriptExecution.h"
#include "helpers/TNCoreUtils/TextEditing.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

using namespace TNCoreUtils;

// Texts that break a script or a shell word when they are not escaped.
const QString kHostileTexts[] = {
    QStringLiteral("/tmp/plain name"),
    QStringLiteral("/tmp/a \"quoted\" name"),
    QStringLiteral("/tmp/back\\slash\\"),
    QStringLiteral("/tmp/\\\"both\\\""),
    QStringLiteral("/tmp/it's"),
    QStringLiteral("/tmp/line\nbreak"),
    QStringLiteral("/tmp/carriage\rreturn"),
    QStringLiteral("/tmp/crlf\r\nend"),
    QStringLiteral("/tmp/co:lon:"),
    QStringLiteral("/tmp/Ünïcödé 日本 😀"),
    QStringLiteral("/tmp/tab\tand ¬ continuation"),
    QStringLiteral("/tmp/%@ %s %1 $(echo no) `echo no`"),
};

// The order matters because escaping a quote adds a backslash. If quotes went first, a lone quote
// would become backslash and quote, and the doubling after it would give two backslashes and a
// bare quote, which ends the string early.
TEST(ScriptQuoting, EscapingDoublesBackslashesFirstThenEscapesTheQuote)
{
    struct Case {
        QString text;
        QString doubleQuotes;
        QString singleQuotes;
    };
    // In the second row the text is a backslash and a quote. For double quotes the backslash is
    // doubled and the quote gets one of its own, four characters in all; for single quotes the
    // double quote stays as it is, which makes three. The third row shows that each function
    // leaves the other kind of quote alone.
    const Case cases[] = {
        {QStringLiteral("plain"), QStringLiteral("plain"), QStringLiteral("plain")},
        {QStringLiteral("\\\""), QStringLiteral("\\\\\\\""), QStringLiteral("\\\\\"")},
        {QStringLiteral("a'b\"c"), QStringLiteral("a'b\\\"c"), QStringLiteral("a\\'b\"c")},
        {QStringLiteral("\\\\"), QStringLiteral("\\\\\\\\"), QStringLiteral("\\\\\\\\")},
        {QString(), QString(), QString()},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(tnStringByEscapingDoubleQuotes(c.text), c.doubleQuotes) << c.text.toStdString();
        EXPECT_EQ(tnStringByEscapingSingleQuotes(c.text), c.singleQuotes) << c.text.toStdString();
    }
}

// Each text is put between double quotes in a script, turned into a file and back into a POSIX
// path. None of these files needs to exist. The result must match exactly, line breaks and the
// trailing backslash included.
TEST(ScriptQuoting, HostilePathsGoThroughPosixFileAndComeBackUnchanged)
{
    for (const QString &path : kHostileTexts) {
        const QString escaped = tnStringByEscapingDoubleQuotes(path);
        // Made anew for each text, so that a message printed on failure belongs to this text and
        // not to an earlier one.
        std::optional<QString> error;
        // Straight back, and through the item's HFS text form as the Trash
        // script takes it.
        EXPECT_EQ(tnExecuteAsAppleScript(QStringLiteral("POSIX path of (POSIX file \"") + escaped + QStringLiteral("\")"), &error),
                  path)
            << path.toStdString() << ": " << error.value_or(QString()).toStdString();
        // An HFS path separates its parts with colons, so the text form must carry a colon that
        // belongs to a name in another way. The text "/tmp/co:lon:" would come back changed if
        // that were missed.
        EXPECT_EQ(tnExecuteAsAppleScript(QStringLiteral("set x to POSIX file \"") + escaped +
                                             QStringLiteral("\"\nset r to x as text\nPOSIX path of r\n"),
                                         &error),
                  path)
            << path.toStdString() << ": " << error.value_or(QString()).toStdString();
    }
}

TEST(ScriptQuoting, AShellReadsTheQuotedFormBackAsTheSameText)
{
    // The list adds two edge cases to the shared texts: nothing at all, which must still give a
    // word to the shell, and a text made of single quotes only, the one character that cannot
    // stand inside single quotes.
    QList<QString> texts(std::begin(kHostileTexts), std::end(kHostileTexts));
    texts.append(QString());
    texts.append(QStringLiteral("'''"));
    for (const QString &text : texts) {
        const std::optional<QString> quoted = tnQuotedForm(text);
        ASSERT_TRUE(quoted) << text.toStdString();
        // Checks only the outer form. A single lone quote would pass here as well, and it is the
        // shell below that would refuse it.
        EXPECT_TRUE(quoted->startsWith(u'\'') && quoted->endsWith(u'\'')) << quoted->toStdString();
        QProcess shell;
        // The text is an argument of printf and not its format, so percent signs and backslashes
        // in it come out unchanged, and %s adds no line break. The whole command is one argument
        // of sh, so no other shell reads the quotes first.
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf %s ") + *quoted});
        // The exit code and the output mean something only once the process has ended; a shell
        // that did not start or hangs for ten seconds fails here.
        ASSERT_TRUE(shell.waitForFinished(10000));
        EXPECT_EQ(shell.exitCode(), 0);
        EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()), text) << quoted->toStdString();
    }
}

TEST(ScriptExecution, ResultsAsTextOrPlainValuesAndTheBriefMessageOfAFailure)
{
    // Starts with a text so that the check after a success can tell a cleared error from one that
    // was never written.
    std::optional<QString> error = QStringLiteral("stale");
    EXPECT_EQ(tnExecuteAsAppleScript(QStringLiteral("\"a\" & \"b\""), &error), QStringLiteral("ab"));
    EXPECT_EQ(error, std::nullopt); // written on success too

    // A number and a list have no text form here (descriptor coercion gives
    // text of texts, enumerations, types and reals only); their plain
    // values are the number and the list.
    EXPECT_EQ(tnExecuteAsAppleScript(QStringLiteral("6 * 7")), std::nullopt);
    // The same script that gave no text gives its number here. The error pointer may be null when
    // the caller does not want the message.
    EXPECT_EQ(tnExecuteAsAppleScript2(QStringLiteral("6 * 7"), nullptr), QVariant(qint32(42)));
    error = QStringLiteral("stale");
    EXPECT_EQ(tnExecuteAsAppleScript(QStringLiteral("{1, \"two\"}"), &error), std::nullopt);
    // No result and no error together mean that the script ran but its result has no text form. A
    // caller of tnExecuteAsAppleScript has to look at the error to tell this from a failure.
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(tnExecuteAsAppleScript2(QStringLiteral("{1, \"two\"}"), &error),
              QVariant(QVariantList{qint32(1), QStringLiteral("two")}));

    // Broken source and a failing run: nil, and the brief message.
    EXPECT_EQ(tnExecuteAsAppleScript(QStringLiteral("set x to"), &error), std::nullopt);
    // The wording for source that does not compile is left open, so only the presence of a message
    // is checked.
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->isEmpty());
    // This source compiles and fails only when it runs, because y was never given a value.
    EXPECT_EQ(tnExecuteAsAppleScript2(QStringLiteral("y + 1"), &error), std::nullopt);
    EXPECT_EQ(error, QStringLiteral("The variable y is not defined."));
    EXPECT_EQ(tnExecuteAsAppleScript(QStringLiteral("error \"it broke\" number 5"), &error), std::nullopt);
    // The brief message is the text of the error alone; the number 5 given with it does not
    // appear.
    EXPECT_EQ(error, QStringLiteral("it broke"));
}

// The command becomes a string inside a script, so it is read twice. In the second check the shell
// text holds two backslashes; escaping makes four, the script string turns them back into two, and
// the shell's double quotes leave one, hence a\b.
TEST(ScriptExecution, ShellCommandsRunThroughTheScriptAndFailAsNil)
{
    // Both echo commands end their line, yet the result has no line break at its end: the last one
    // is dropped and the one between the lines stays.
    EXPECT_EQ(tnExecuteAsShellScriptWithAdminPrivs(QStringLiteral("echo one; echo two"), false),
              QStringLiteral("one\ntwo"));
    // A command written as the inside of a string: its quotes escaped first.
    EXPECT_EQ(tnExecuteAsShellScriptWithAdminPrivs(tnStringByEscapingDoubleQuotes(QStringLiteral("printf '%s' \"a\\\\b\"")),
                                                   false),
              QStringLiteral("a\\b"));
    // An exit status other than zero is a failure, and the result is then nullopt and not an empty
    // text.
    EXPECT_EQ(tnExecuteAsShellScriptWithAdminPrivs(QStringLiteral("exit 3"), false), std::nullopt);
}

TEST(TextEditing, CountingContainingRemovingAndSubstituting)
{
    // Matches do not overlap: "aa" fits into "aaaa" at three places, but the search goes on after
    // each match and finds two.
    EXPECT_EQ(tnCountOf(QStringLiteral("aaaa"), QStringLiteral("aa")), 2u);
    // An empty text to look for counts as zero, although it could be said to fit everywhere.
    EXPECT_EQ(tnCountOf(QStringLiteral("aaaa"), QString()), 0u);
    // Case counts, so only the "ab" at the end matches.
    EXPECT_EQ(tnCountOf(QStringLiteral("Abab"), QStringLiteral("ab")), 1u);
    EXPECT_EQ(tnCountOf(QString(), QStringLiteral("a")), 0u);

    EXPECT_FALSE(tnContainsCharactersInString(QString(), QStringLiteral("abc")));
    EXPECT_TRUE(tnContainsCharactersInString(QStringLiteral("x😀"), QStringLiteral("😀")));
    // One shared character is enough for true; here there is none.
    EXPECT_FALSE(tnContainsCharactersInString(QStringLiteral("xyz"), QStringLiteral("abc")));
}

// The search goes by whole code points, and a surrogate without its partner counts as a code point
// of its own. A pair therefore does not contain its halves, and halves in the wrong order do not
// make a pair.
TEST(TextEditing, ALoneSurrogateMatchesItselfAndNothingElse)
{
    // U+FFFD is what a lone surrogate commonly turns into when text is converted to UTF-8. A
    // search made on converted text would confuse the two, which the first three rows would show.
    const QString replacement(QChar(0xFFFD));
    const QString loneHigh(QChar(0xD83D));
    const QString loneLow(QChar(0xDE00));
    const struct {
        const char *name;
        QString receiver;
        QString characters;
        bool contains;
    } cases[] = {
        {"lone high, replacement wanted", QStringLiteral("x") + loneHigh, replacement, false},
        {"replacement, lone high wanted", QStringLiteral("x") + replacement, loneHigh, false},
        {"replacement, lone low wanted", replacement, loneLow, false},
        {"lone high, itself wanted", QStringLiteral("x") + loneHigh, loneHigh, true},
        {"lone low at the end, itself wanted", QStringLiteral("x") + loneLow, loneLow, true},
        {"a pair, its high half wanted", QStringLiteral("x😀"), loneHigh, false},
        {"a lone high, the pair wanted", loneHigh + QStringLiteral("x"), QStringLiteral("😀"), false},
        {"the halves apart, the pair wanted", loneLow + loneHigh, QStringLiteral("😀"), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tnContainsCharactersInString(c.receiver, c.characters), c.contains) << c.name;

    EXPECT_EQ(tnStringByRemovingCharactersInSet(QStringLiteral("a-b_c-"), {U'-', U'_'}), QStringLiteral("abc"));
    // Each half of a surrogate pair on its own: a set of whole code points
    // beyond 16 bits takes nothing away.
    EXPECT_EQ(tnStringByRemovingCharactersInSet(QStringLiteral("a😀"), {U'😀'}), QStringLiteral("a😀"));
    // Removal works on 16-bit units, unlike the search above. The emoji is stored as D83D DE00, so
    // taking away D83D leaves DE00 alone in the text.
    EXPECT_EQ(tnStringByRemovingCharactersInSet(QStringLiteral("a😀"), {char32_t(0xD83D)}),
              QStringLiteral("a") + QChar(0xDE00));

    // The replacement contains the text being replaced, and is not searched again; otherwise this
    // would never end.
    EXPECT_EQ(tnStringBySubstituting(QStringLiteral("a.b.c"), QStringLiteral("."), QStringLiteral("..")),
              QStringLiteral("a..b..c"));
    // The search runs from the left: the first two letters become "b", and the one left over is
    // too short to match.
    EXPECT_EQ(tnStringBySubstituting(QStringLiteral("aaa"), QStringLiteral("aa"), QStringLiteral("b")), QStringLiteral("ba"));
    EXPECT_EQ(tnStringBySubstituting(QStringLiteral("abc"), QString(), QStringLiteral("x")), QStringLiteral("abc"));
}

} // namespace
