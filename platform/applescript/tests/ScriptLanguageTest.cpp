// The language without applications: compile errors with their places,
// runtime errors, values, coercions and statements.
#include "ScriptRun.h"

#include "platform/applescript/HFSPaths.h"
#include "platform/appleevents/AECoercion.h"
#include "platform/appleevents/DescriptorValues.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace platform::applescript;
using platform::applescript::testing::escapedForScript;
using platform::applescript::testing::Outcome;
using platform::applescript::testing::runScript;

// One script that must not compile, with the error expected for it. Location and length count the
// characters of the source from 0, with a line break as one character. A length of 0 marks the end
// of the script, where there is nothing to cover.
struct BrokenScript {
    const char *source;
    const char *brief;
    int number;
    qsizetype location;
    qsizetype length;
};

// Places are checked along with messages, since an editor would select that range. An unclosed
// string is marked from its opening quote to the end: for the third case that is 9 with length 4,
// the quote and abc. A missing end is marked after the last character, as in the tell case: 25
// characters, a line break and the 8 of activate give 34.
TEST(ScriptCompile, BrokenScriptsGiveTheMacMessageAndThePlaceOfTheFault)
{
    // A handler declared twice is marked at the second one's on: the first takes 7 + 6 = 13
    // characters, so the range is 13 with length 2, and names are compared without regard to case.
    // In the last case the loose statement 2 already forms a run handler, so the written one
    // clashes with it and is marked whole, 16 characters. The real number that is too large is
    // refused while compiling, before anything runs.
    const BrokenScript cases[] = {
        {"delete x", "Expected end of line but found identifier.", -2741, 7, 1},
        {"set x to", "Expected expression but found end of script.", -2741, 8, 0},
        {"set x to \"abc", "Expected “\"” but found end of script.", -2741, 9, 4},
        {"set x to \"a\\qb\"", "Expected “\"” but found unknown token.", -2741, 11, 2},
        {"tell application \"Finder\"\nactivate", "Expected “end” but found end of script.", -2741, 34, 0},
        {"if true then\n1\nend tell", "Expected “end” or “end if” but found “end tell”.", -2741, 15, 8},
        {"on f()\nreturn 1\nend g", "Expected “end” or “end f” but found “end g”.", -2741, 16, 5},
        {"set x to {1, 2", "Expected “,” or “}” but found end of script.", -2741, 14, 0},
        {"set x to (1 + 2\n", "Expected “)” but found end of line.", -2741, 15, 1},
        {"set to to 1", "Expected variable name or property but found “to”.", -2741, 4, 2},
        {"set x 1", "Expected “to” but found number.", -2741, 6, 1},
        {"1 as frobnitz", "Expected class name but found identifier.", -2741, 5, 8},
        {"set x to 1 $", "Expected end of line but found unknown token.", -2741, 11, 1},
        {"if 1 < 2 3", "Expected “then” but found number.", -2741, 9, 1},
        {"(* never closed", "Expected “*)” but found end of script.", -2741, 0, 15},
        {"set x to |open", "Expected “|” but found end of script.", -2741, 9, 5},
        {"set x to «event ab»", "Expected expression but found “«”.", -2741, 9, 10},
        {"on f()\nend f\non F()\nend F", "The F handler is specified more than once.", -2752, 13, 2},
        {"tell application \"Finder\"\non f()\nend f\nend tell", "Expected “end” but found “on”.", -2741, 26, 2},
        {"do shell script \"id\" password \"secret\"", "A user name or password can’t be given to do shell script: "
                                                      "the system’s authentication agent asks for them.", -2741, 21, 8},
        {"set x to 99999999999999999999e999", "The result of a numeric operation was too large.", -2741, 9, 24},
        {"on run\n1\nend run\n2", "The run handler is specified more than once.", -2752, 0, 16},
    };
    for (const BrokenScript &c : cases) {
        SCOPED_TRACE(c.source);
        const NSAppleScriptPtr script = NSAppleScript::initWithSource(QString::fromUtf8(c.source));
        QVariantMap error;
        EXPECT_FALSE(script->compileAndReturnError(&error));
        EXPECT_EQ(error.value(NSAppleScriptErrorBriefMessage).toString(), QString::fromUtf8(c.brief));
        // For compile errors the brief and the full message hold the same text, so both keys are
        // compared with one expectation.
        EXPECT_EQ(error.value(NSAppleScriptErrorMessage).toString(), QString::fromUtf8(c.brief));
        EXPECT_EQ(error.value(NSAppleScriptErrorNumber).toInt(), c.number);
        const NSRange range = error.value(NSAppleScriptErrorRange).value<NSRange>();
        EXPECT_EQ(range.location, c.location);
        EXPECT_EQ(range.length, c.length);
        // A failed compile must leave the script marked as not compiled.
        EXPECT_FALSE(script->isCompiled());
    }
}

// A parser that calls itself for each level would run out of stack on input like this, which ends
// the process instead of giving an error. Each kind of nesting is tried by itself: parentheses,
// prefix operators and blocks. The limit for parentheses lies between the 60 that must work at the
// end of the test and the 200 that must fail here.
TEST(ScriptCompile, NestingAndLengthAreBounded)
{
    const QString deep = QString(200, u'(') + u'1' + QString(200, u')');
    Outcome outcome = runScript(deep);
    EXPECT_EQ(outcome.brief(), QStringLiteral("The script nests too deeply."));
    EXPECT_EQ(outcome.number(), -2741);

    // Each not takes another not as its operand, so 5000 of them nest without a single bracket. At
    // about 20,000 characters the source stays far below the length limit.
    QString nots = QStringLiteral("return ");
    for (int i = 0; i < 5000; ++i)
        nots += QStringLiteral("not ");
    outcome = runScript(nots + QStringLiteral("true"));
    EXPECT_EQ(outcome.number(), -2741) << outcome;

    // None of the 300 blocks is closed. The nesting error must therefore come before the parser
    // reaches the end of the script, where it would complain about a missing end instead.
    QString blocks;
    for (int i = 0; i < 300; ++i)
        blocks += QStringLiteral("if true then\n");
    outcome = runScript(blocks);
    EXPECT_EQ(outcome.number(), -2741) << outcome;
    EXPECT_TRUE(outcome.brief().startsWith(QStringLiteral("The script nests too deeply"))) << outcome;

    // The string's content alone is 1 << 20 = 1048576 characters, exactly the limit. The 10
    // characters before it and the closing quote take the script over it.
    outcome = runScript(QStringLiteral("set x to \"") + QString(1 << 20, u'a') + u'"');
    EXPECT_EQ(outcome.brief(), QStringLiteral("The script is too long: it may hold at most 1048576 characters."));

    // A chain of operators is built and taken apart without recursion, and
    // running it is bounded like any other depth.
    QString chain = QStringLiteral("1");
    // Each round adds 4 characters, so the chain has 800,001 and passes the length check. It has
    // to compile, and the error expected is the one for running too deep, -2706, not a syntax
    // error.
    for (int i = 0; i < 200000; ++i)
        chain += QStringLiteral(" & 1");
    outcome = runScript(chain);
    EXPECT_EQ(outcome.number(), -2706) << outcome;
    EXPECT_EQ(outcome.brief(), QStringLiteral("Stack overflow.")) << outcome;

    // Nesting well beyond what people write still compiles and runs.
    outcome = runScript(QString(60, u'(') + u'7' + QString(60, u')'));
    EXPECT_EQ(outcome.text(), QStringLiteral("7")) << outcome;
}

// One script that compiles but fails while running. The place is given as the text the range
// covers, not as offsets, so a source can be edited without counting characters again.
struct FailingScript {
    const char *source;
    const char *brief;
    int number;
    const char *failingText; // the part of the source the range covers; none: not checked
};

// Runs one case and compares its error. It is a function of its own so that a failed ASSERT leaves
// this function alone, and the caller's loop goes on to the next case.
void expectFailure(const FailingScript &c)
{
    SCOPED_TRACE(c.source);
    const QString source = QString::fromUtf8(c.source);
    const Outcome outcome = runScript(source);
    ASSERT_FALSE(outcome.ok()) << outcome;
    EXPECT_EQ(outcome.brief(), QString::fromUtf8(c.brief));
    EXPECT_EQ(outcome.number(), c.number);
    if (c.failingText) {
        // The range is applied to the same string that was run, so a wrong start or a wrong length
        // shows up as different text.
        const NSRange range = outcome.range();
        EXPECT_EQ(source.mid(range.location, range.length), QString::fromUtf8(c.failingText));
    }
}

// The range is as narrow as the fault. An operand that can't be converted is marked alone, as
// "one" is in 1 + "one", while a failing division or a missing item is marked as the whole
// expression.
TEST(ScriptRunErrors, RuntimeErrorsGiveTheMacMessageAndWhereTheyHappened)
{
    // In the second case x is set at the top level, but the handler does not declare it global, so
    // there it has no value. The endless recursion must end in an error and not in a crash, and
    // its place is left unchecked.
    const FailingScript cases[] = {
        {"set y to x", "The variable x is not defined.", -2753, "x"},
        {"on f()\nreturn x\nend f\nset x to 1\nf()", "The variable x is not defined.", -2753, "x"},
        {"\"abc\" as integer", "Can’t make \"abc\" into type integer.", -1700, "\"abc\" as integer"},
        {"{a:1} as text", "Can’t make {a:1} into type text.", -1700, "{a:1} as text"},
        {"item 3 of {1, 2}", "Can’t get item 3 of {1, 2}.", -1728, "item 3 of {1, 2}"},
        {"set n to 0\n1 div n", "Can’t divide 1 by zero.", -2701, "1 div n"},
        {"error \"boom\" number 42", "boom", 42, "error \"boom\" number 42"},
        {"error", "An error has occurred.", -2700, "error"},
        {"on f(a, b)\nend f\nf(1)", "{1} doesn’t match the parameters {a, b} for f.", -1721, "f(1)"},
        {"g()", "«script» doesn’t understand the “g” message.", -1708, "g()"},
        {"on f(n)\nreturn f(n + 1)\nend f\nf(1)", "Stack overflow.", -2706, nullptr},
        {"alias \"Macintosh HD:no:such:item\"", "File Macintosh HD:no:such:item wasn’t found.", -43,
         "alias \"Macintosh HD:no:such:item\""},
        {"POSIX path of 5", "Can’t get POSIX path of 5.", -1728, "POSIX path of 5"},
        {"name of {size:1}", "Can’t get name of {size:1}.", -1728, "name of {size:1}"},
        {"{1} < 2", "Can’t make {1} into type number, date or text.", -1700, "{1}"},
        {"if \"maybe\" then 1", "Can’t make \"maybe\" into type boolean.", -1700, "\"maybe\""},
        {"1 + \"one\"", "Can’t make \"one\" into type number.", -1700, "\"one\""},
    };
    for (const FailingScript &c : cases)
        expectFailure(c);
}

// One script and its result in source form. Text therefore appears with its quotes and escapes, an
// empty text is a pair of quotes, and an empty source_form means that the script gave no result at
// all.
struct Evaluation {
    const char *source;
    const char *source_form; // the result as the language writes it
};

// The left operand decides what & does: a text on the left gives text, while 1 & 2 gives a list.
// When two records share a label the left value stays, so {a:1} & {b:2, a:3} keeps a:1. Halves
// round to the even neighbour, so 2.5 becomes 2 and 3.5 becomes 4. An integer sum beyond
// 2147483647 turns into a real instead of wrapping around.
TEST(ScriptValues, ExpressionsGiveTheValuesTheLanguageGives)
{
    // Reals are written with an exponent from 10000 up, as 1.0E+4, while 1.5E+2 comes back as
    // 150.0. Two texts compare as text, so "10" is less than "9". The cases with an undefined x
    // pass because the right side of and and or is not evaluated once the left side decides. In
    // paths a colon and a slash change places, so the item a/b in the colon form is a:b in the
    // POSIX form.
    const Evaluation cases[] = {
        // Strings and their escapes; a raw line break stays.
        {R"("a\"b\\c\nd\te\rf")", "\"a\\\"b\\\\c\nd\te\rf\""},
        {"\"two\nlines\"", "\"two\nlines\""},
        {"“curly” & \"\"", "\"curly\""},
        // Numbers.
        {"1 + 2 * 3", "7"},
        {"7 / 2", "3.5"},
        {"7 div 2", "3"},
        {"-7 mod 3", "-1"},
        {"2147483647 + 1", "2.147483648E+9"},
        {"6.0 / 2", "3.0"},
        {"10000.0", "1.0E+4"},
        {"0.00001", "1.0E-5"},
        {"1.5E+2", "150.0"},
        // Lists and records.
        {"{1, \"two\", {3, true}, missing value}", "{1, \"two\", {3, true}, missing value}"},
        {"{name:\"x\", size:3}", "{name:\"x\", size:3}"},
        {"{|two words|:1}", "{|two words|:1}"},
        {"size of {name:\"x\", size:3}", "3"},
        {"item -1 of {1, 2, 3}", "3"},
        {"item 2 of \"abc\"", "\"b\""},
        {"count of {1, 2, 3}", "3"},
        {"length of \"héllo\"", "5"},
        // Concatenation.
        {"\"a\" & 1 & 2.5 & true", "\"a12.5true\""},
        {"{1} & 2", "{1, 2}"},
        {"1 & 2", "{1, 2}"},
        {"{1, 2} & {3}", "{1, 2, 3}"},
        {"{a:1} & {b:2, a:3}", "{a:1, b:2}"},
        // Coercions.
        {"12 as text", "\"12\""},
        {"2.5 as string", "\"2.5\""},
        {"\"12\" as integer", "12"},
        {"\"2.5\" as number", "2.5"},
        {"2.5 as integer", "2"},
        {"3.5 as integer", "4"},
        {"\"TRUE\" as boolean", "true"},
        {"{1, \"a\", 2.0} as text", "\"1a2.0\""},
        {"{7} as integer", "7"},
        {"5 as list", "{5}"},
        {"{a:1, b:2} as list", "{1, 2}"},
        {"\"/no-such-folder/x\" as POSIX file", "file \"Macintosh HD:no-such-folder:x\""},
        {"\"Macintosh HD:no-such-folder:x\" as file", "file \"Macintosh HD:no-such-folder:x\""},
        // Comparisons, case ignored for text.
        {"\"ABC\" = \"abc\"", "true"},
        {"\"abc\" is not \"abd\"", "true"},
        {"1 = 1.0", "true"},
        {"\"1\" = 1", "false"},
        {"2 < 10", "true"},
        {"\"10\" < \"9\"", "true"},
        {"3 is greater than or equal to 3", "true"},
        {"{1, 2, 3} contains {2, 3}", "true"},
        {"{1, 2, 3} contains 4", "false"},
        {"\"Hello\" contains \"ELL\"", "true"},
        {"\"Hello\" does not contain \"x\"", "true"},
        {"{a:1, b:2} contains {b:2}", "true"},
        {"not (1 = 2) and (true or x)", "true"},
        {"false and x", "false"},
        // Quoting for a shell and the text form of items.
        {"quoted form of \"it's\"", "\"'it'\\\\''s'\""},
        {"quoted form of \"\"", "\"''\""},
        {"POSIX path of \"Macintosh HD:tmp:a/b:\"", "\"/tmp/a:b/\""},
        {"POSIX path of \"Other Disk:x\"", "\"/Volumes/Other Disk/x\""},
        {"POSIX path of \"Macintosh HD:\"", "\"/\""},
        {"POSIX file \"/tmp/a:b\" as text", "\"Macintosh HD:tmp:a/b\""},
        {"POSIX file \"/\" as text", "\"Macintosh HD:\""},
        {"POSIX file \"/tmp/dir/\" as text", "\"Macintosh HD:tmp:dir:\""},
        {"POSIX path of POSIX file \"/tmp/x\"", "\"/tmp/x\""},
        {"file \"Macintosh HD:no-such-folder:x\"", "file \"Macintosh HD:no-such-folder:x\""},
        {"application \"Finder\"", "application \"Finder\""},
        {"application id \"com.apple.finder\"", "application id \"com.apple.finder\""},
    };
    for (const Evaluation &c : cases) {
        SCOPED_TRACE(c.source);
        const Outcome outcome = runScript(QString::fromUtf8(c.source));
        // A script that failed has no result to compare, so the test stops here and prints the
        // error.
        ASSERT_TRUE(outcome.ok()) << outcome;
        EXPECT_EQ(outcome.source(), QString::fromUtf8(c.source_form));
    }
}

// These cases fix how names are found. A handler's x is its own unless it is declared global, so
// the script whose f sets x to 2 still ends with 1. Handlers can be called above the place where
// they are written, and my sends the call to the script even inside a tell block.
TEST(ScriptValues, StatementsVariablesAndHandlers)
{
    // A script's result is that of its last statement: set x to 5 gives 5, while an if whose test
    // is false and a bare return give none. In the call double(double(3)) the inner result is the
    // outer argument, so 3 becomes 6 and then 12. The last case writes its number in Arabic-Indic
    // digits, which must read as 42.
    const Evaluation cases[] = {
        {"set x to 2\nset y to x * 3\ny", "6"},
        {"SET X TO 2\nreturn x + 1", "3"},
        {"copy {1} to l\nl", "{1}"},
        {"set the x to 1\nthe x", "1"},
        {"set x to 5", "5"},
        {"-- a comment\n(* a (* nested *) comment *) 1 + 1 # and another", "2"},
        {"set x to 1 + ¬\n  2\nx", "3"},
        {"\n\n  1\n\n", "1"},
        {"if 1 > 2 then\n\"a\"\nelse if 2 > 1 then\n\"b\"\nelse\n\"c\"\nend if", "\"b\""},
        {"if false then\n1\nelse\n2\nend", "2"},
        {"if true then 1", "1"},
        {"if false then 1", ""},
        {"on double(n)\nreturn n * 2\nend double\ndouble(double(3))", "12"},
        {"on pair(a, b)\n{a, b}\nend pair\npair(1, \"x\")", "{1, \"x\"}"},
        {"to shout(t)\nreturn t & \"!\"\nend\nmy shout(\"hi\")", "\"hi!\""},
        {"on f()\nreturn\nend f\nf()", ""},
        {"on fact(n)\nif n ≤ 1 then return 1\nreturn n * fact(n - 1)\nend fact\nfact(10)", "3628800"},
        {"global g\non f()\nglobal g\nset g to 5\nend f\nf()\ng", "5"},
        {"set x to 1\non f()\nset x to 2\nend f\nf()\nx", "1"},
        {"tell application \"Finder\" to my shout(\"a\")\non shout(t)\nreturn t & \"!\"\nend", "\"a!\""},
        {"on run\nset x to 4\nx * x\nend run", "16"},
        {"set x to ٤٢", "42"},
    };
    for (const Evaluation &c : cases) {
        SCOPED_TRACE(c.source);
        const Outcome outcome = runScript(QString::fromUtf8(c.source));
        ASSERT_TRUE(outcome.ok()) << outcome;
        EXPECT_EQ(outcome.source(), QString::fromUtf8(c.source_form));
    }
}

// Every form of repeat, and exit repeat leaving the innermost loop only.
TEST(ScriptValues, RepeatInEveryForm)
{
    // Both ends of a range count: 1 to 10 by 3 visits 1, 4, 7 and 10. Counting down needs a
    // negative step, so 3 to 1 alone runs no pass. The variable keeps the last value visited, 3
    // and not 4. The range ending at 2147483647 must stop after two passes, though the next
    // integer would overflow. A loop over a list uses the items it had at the start, so appending
    // to l inside the loop adds two items and ends.
    const Evaluation cases[] = {
        {"set n to 0\nrepeat 3 times\nset n to n + 1\nend repeat\nn", "3"},
        {"set n to 0\nrepeat \"2\" times\nset n to n + 1\nend\nn", "2"},
        {"set n to 0\nrepeat -1 times\nset n to n + 1\nend repeat\nn", "0"},
        {"set s to \"\"\nrepeat with i from 1 to 5\nset s to s & i\nend repeat\ns", "\"12345\""},
        {"set s to \"\"\nrepeat with i from 1 to 10 by 3\nset s to s & i\nend repeat\ns", "\"14710\""},
        {"set s to \"\"\nrepeat with i from 5 to 1 by -2\nset s to s & i\nend repeat\ns", "\"531\""},
        {"set s to \"\"\nrepeat with i from 3 to 1\nset s to s & i\nend repeat\ns", "\"\""},
        {"repeat with i from 1 to 3\nend repeat\ni", "3"},
        {"set t to 0\nrepeat with x from 0.5 to 2 by 0.5\nset t to t + x\nend repeat\nt", "5.0"},
        {"set t to 0\nrepeat with i from 2147483646 to 2147483647\nset t to t + 1\nend repeat\nt", "2"},
        {"set t to 0\nrepeat with x in {1, 2, 3}\nset t to t + x\nend repeat\nt", "6"},
        {"set l to {1, 2}\nrepeat with x in l\nset l to l & x\nend repeat\nl", "{1, 2, 1, 2}"},
        {"set n to 0\nrepeat with x in {}\nset n to 1\nend repeat\nn", "0"},
        {"set n to 0\nrepeat while n < 4\nset n to n + 1\nend repeat\nn", "4"},
        {"set n to 0\nrepeat until n ≥ 4\nset n to n + 1\nend repeat\nn", "4"},
        {"set n to 9\nrepeat while n < 4\nset n to n + 1\nend repeat\nn", "9"},
        {"set n to 0\nrepeat\nset n to n + 1\nif n = 5 then exit repeat\nend repeat\nn", "5"},
        {"set n to 0\nrepeat\nset n to n + 1\nif n = 2 then\nexit\nend if\nend repeat\nn", "2"},
        {"set n to 0\nrepeat 3 times\nrepeat\nset n to n + 1\nexit repeat\nend repeat\nend repeat\nn", "3"},
        {"set n to 0\nrepeat 3 times\ntell application \"Finder\" to exit repeat\nset n to 1\nend repeat\nn", "0"},
        {"on f()\nrepeat with i from 1 to 10\nif i = 4 then return i\nend repeat\nend f\nf()", "4"},
        {"global g\nset g to 0\non bump()\nglobal g\nrepeat with g from 1 to 3\nend repeat\nend bump\nbump()\ng", "3"},
    };
    for (const Evaluation &c : cases) {
        SCOPED_TRACE(c.source);
        const Outcome outcome = runScript(QString::fromUtf8(c.source));
        ASSERT_TRUE(outcome.ok()) << outcome;
        EXPECT_EQ(outcome.source(), QString::fromUtf8(c.source_form));
    }

    // These go through runScript, so they also show that a compile error reaches the caller of a
    // run with its place. In the last case f is called from inside a loop, yet its exit is
    // refused, because the loop must enclose the exit in the source and not merely at run time.
    const BrokenScript broken[] = {
        {"repeat 3\nend repeat", "Expected “times” but found end of line.", -2741, 8, 1},
        {"repeat with i from 1\nend", "Expected “to” but found end of line.", -2741, 20, 1},
        {"repeat with i at 1\nend", "Expected “from” or “in” but found identifier.", -2741, 14, 2},
        {"repeat 2 times\n1\nend if", "Expected “end” or “end repeat” but found “end if”.", -2741, 17, 6},
        {"repeat\n1", "Expected “end” but found end of script.", -2741, 8, 0},
        {"exit repeat", "“exit” can only be used inside a “repeat” loop.", -2741, 0, 11},
        {"on f()\nexit\nend f\nrepeat\nf()\nend repeat", "“exit” can only be used inside a “repeat” loop.", -2741,
         7, 4},
    };
    for (const BrokenScript &c : broken) {
        SCOPED_TRACE(c.source);
        const Outcome outcome = runScript(QString::fromUtf8(c.source));
        ASSERT_FALSE(outcome.ok()) << outcome;
        EXPECT_EQ(outcome.brief(), QString::fromUtf8(c.brief));
        EXPECT_EQ(outcome.number(), c.number);
        EXPECT_EQ(outcome.range().location, c.location);
        EXPECT_EQ(outcome.range().length, c.length);
    }

    // A step of 0 would never reach the end, so it is an error, placed on the step itself. A count
    // may be text that reads as a number, as "2" does in the cases above, but "x" can't be
    // converted.
    const FailingScript failing[] = {
        {"repeat with i from 1 to 3 by 0\nend repeat", "A repeat can’t go on by steps of 0.", -2700, "0"},
        {"repeat \"x\" times\nend repeat", "Can’t make \"x\" into type integer.", -1700, "\"x\""},
        {"repeat while \"maybe\"\nend repeat", "Can’t make \"maybe\" into type boolean.", -1700, "\"maybe\""},
        {"repeat with i from \"a\" to 2\nend repeat", "Can’t make \"a\" into type number.", -1700, "\"a\""},
        {"repeat 2 times\nset y to x\nend repeat", "The variable x is not defined.", -2753, "x"},
    };
    for (const FailingScript &c : failing)
        expectFailure(c);
}

// Callers choose how to read a result by its descriptor type, so the type is checked as well as
// the value.
TEST(ScriptValues, ResultsBecomeTheDescriptorsOfTheirKind)
{
    Outcome outcome = runScript(QStringLiteral("42"));
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(outcome.result->descriptorType(), typeSInt32);
    EXPECT_EQ(outcome.result->int32Value(), 42);

    outcome = runScript(QStringLiteral("\"héllo\""));
    EXPECT_EQ(outcome.result->descriptorType(), typeUnicodeText);
    EXPECT_EQ(outcome.result->stringValue(), QStringLiteral("héllo"));

    outcome = runScript(QStringLiteral("2.5"));
    EXPECT_EQ(outcome.result->descriptorType(), typeIEEE64BitFloatingPoint);
    EXPECT_EQ(outcome.result->stringValue(), QStringLiteral("2.5"));

    outcome = runScript(QStringLiteral("1 = 1"));
    // The truth value lies in the type itself: the result is typeTrue, so there is no content to
    // compare.
    EXPECT_EQ(outcome.result->descriptorType(), typeTrue);

    // A record with labels of the script's own: one entry, a flat list of
    // labels and values, as handler results are read back.
    outcome = runScript(QStringLiteral("{name:\"x\", size:3}"));
    // The checks on type and count stop the test when they fail, since the lines below reach into
    // the record by index.
    ASSERT_EQ(outcome.result->descriptorType(), typeAERecord);
    ASSERT_EQ(outcome.result->numberOfItems(), 1);
    // Indexes count from 1. Two fields give 2 * 2 = 4 items, with labels at 1 and 3 and the value
    // of each right after it.
    const NSAppleEventDescriptorPtr fields = outcome.result->descriptorAtIndex(1);
    ASSERT_EQ(fields->numberOfItems(), 4);
    EXPECT_EQ(fields->descriptorAtIndex(1)->stringValue(), QStringLiteral("name"));
    EXPECT_EQ(fields->descriptorAtIndex(2)->stringValue(), QStringLiteral("x"));
    EXPECT_EQ(fields->descriptorAtIndex(3)->stringValue(), QStringLiteral("size"));
    EXPECT_EQ(fields->descriptorAtIndex(4)->int32Value(), 3);

    outcome = runScript(QStringLiteral("POSIX file \"/tmp/a b\""));
    EXPECT_EQ(outcome.result->descriptorType(), typeFileURL);
    // The data is the URL as bytes, with the space percent-encoded, not the plain path that was
    // written in the script.
    EXPECT_EQ(outcome.result->data(), QByteArray("file:///tmp/a%20b"));

    // Nothing to give: a null descriptor, never nil.
    outcome = runScript(QStringLiteral("global g"));
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(outcome.result->descriptorType(), typeNull);
}

// Names a user may well give a file, each hard for one of the layers
// between a path and a script: string escapes, the shell, HFS colons, URLs.
QStringList hostileNames()
{
    // Each entry must be a legal file name here, so none holds a slash. None ends in a line break
    // either: do shell script drops one trailing break, and such a path would not come back whole
    // from the shell step below.
    return {
        QStringLiteral("double \"quoted\""),
        QStringLiteral("back\\slash\\"),
        QStringLiteral("it's"),
        QStringLiteral("line\nbreak"),
        QStringLiteral("carriage\rreturn"),
        QStringLiteral("colon: here"),
        QStringLiteral("ünïcødé 漢字 ✓"),
        QStringLiteral("%20 #hash ?query &amp"),
        QStringLiteral("tab\tand $dollar `tick` *star"),
        QStringLiteral("-leading dash"),
    };
}

// Each path has to come back character for character, by four routes: through its text form,
// directly, through an alias and through the shell. They are separate checks so that a failure
// points to the layer that changed the name.
TEST(ScriptValues, HostilePathsComeBackUnchangedThroughPosixFileAndTheirTextForm)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const QString &name : hostileNames()) {
        SCOPED_TRACE(name.toStdString());
        const QString path = folder.filePath(name);
        QFile file(path);
        // The file has to exist, because an alias to a missing item is an error, and the third
        // route below makes one.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        // Escapes quotes, backslashes and the like so that the path can stand between the quotes
        // of a script literal. Without this, the name with double quotes would end the literal
        // early.
        const QString literal = escapedForScript(path);

        // The lines the helper library sends, with the Finder's part left out.
        Outcome outcome = runScript(QStringLiteral("set x to POSIX file \"%1\"\nset r to x as text\nPOSIX path of r\n").arg(literal));
        ASSERT_TRUE(outcome.ok()) << outcome;
        EXPECT_EQ(outcome.result->stringValue(), path);

        outcome = runScript(QStringLiteral("POSIX path of (POSIX file \"%1\")").arg(literal));
        EXPECT_EQ(outcome.result->stringValue(), path);

        // Through an alias, made from the text form as the information
        // window script does.
        outcome = runScript(QStringLiteral("set x to POSIX file \"%1\" as text\nPOSIX path of alias x").arg(literal));
        ASSERT_TRUE(outcome.ok()) << outcome;
        EXPECT_EQ(outcome.result->stringValue(), path);

        // The quoted form is one word that the shell reads back as the text.
        outcome = runScript(QStringLiteral("do shell script \"printf %s \" & quoted form of \"%1\"").arg(literal));
        ASSERT_TRUE(outcome.ok()) << outcome;
        // The %s makes printf copy the path as data, so a name holding %20 or a backslash is not
        // read as a format. It adds no line break, so there is none to trim.
        EXPECT_EQ(outcome.result->stringValue(), path);
    }
}

// An alias stands for the item and not for the path it was made from. It is made once, the folder
// is then renamed, and the same alias must give the new path.
TEST(ScriptValues, AnAliasFollowsItsItemAndAFolderEndsInAColon)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("inner")));
    // The alias is kept in a global: make stores it and show reads it in a later call. Both calls
    // must therefore go to this one script object. The result of show holds both path forms, so
    // one call checks the two together.
    const NSAppleScriptPtr script = NSAppleScript::initWithSource(
        QStringLiteral("global a\non make(p)\nglobal a\nset a to alias (POSIX file p)\nend make\n"
                       "on show()\nglobal a\nreturn {a as text, POSIX path of a}\nend show"));
    ASSERT_TRUE(script->compileAndReturnError(nullptr));
    // Calls one handler with text arguments and gives its result as display text. A handler
    // without parameters gets an empty list here, not a missing one. On failure the error is
    // recorded and an empty string returned, so the caller's comparison still runs without
    // touching a null result.
    const auto call = [&](const QString &handler, const QStringList &arguments) {
        const NSAppleEventDescriptorPtr list = NSAppleEventDescriptor::listDescriptor();
        for (const QString &argument : arguments)
            list->insertDescriptor(NSAppleEventDescriptor::descriptorWithString(argument), 0);
        const NSAppleEventDescriptorPtr event = NSAppleEventDescriptor::appleEventWithEventClass(
            fourCharCode("ascr"), fourCharCode("psbr"), nullptr, kAutoGenerateReturnID, kAnyTransactionID);
        event->setDescriptor(NSAppleEventDescriptor::descriptorWithString(handler), fourCharCode("snam"));
        event->setDescriptor(list, keyDirectObject);
        QVariantMap error;
        const NSAppleEventDescriptorPtr result = script->executeAppleEvent(event, &error);
        EXPECT_TRUE(result) << error.value(NSAppleScriptErrorMessage).toString().toStdString();
        return result ? displayText(valueOf(result->aeDesc())) : QString();
    };
    // The result of make is not needed. If the call fails, the check inside the lambda reports it.
    call(QStringLiteral("make"), {folder.filePath(QStringLiteral("inner"))});
    // The colon form of the parent folder is asked for with its closing colon, so the name of the
    // inner folder can be appended directly.
    const QString hfs = platform::hfsPathOfPosixPath(folder.path(), true);
    // A folder's path ends in a separator in both forms, a colon in one and a slash in the other.
    // The comma and space between them come from showing a two-item list as text.
    EXPECT_EQ(call(QStringLiteral("show"), {}),
              hfs + QStringLiteral("inner:, ") + folder.path() + QStringLiteral("/inner/"));
    // The new name has a colon, which the colon form has to write as a slash, so the same step
    // checks following the item and converting its name. Since make is not called again, a stored
    // path text would still say inner.
    ASSERT_TRUE(QDir(folder.path()).rename(QStringLiteral("inner"), QStringLiteral("moved:away")));
    EXPECT_EQ(call(QStringLiteral("show"), {}),
              hfs + QStringLiteral("moved/away:, ") + folder.path() + QStringLiteral("/moved:away/"));
}

} // namespace
