/*
 * Turns a format string and its arguments into a flat list of key and value comparisons that must
 * all hold. A recursive descent reads conjunctions of terms, where a term is one comparison or a
 * conjunction in parentheses; all of them append to the same list, so grouping leaves no trace in
 * the result. The methods share the position in the format, the index of the next argument and the
 * first error, which ends the loops and becomes the reason handed back.
 * NSPredicate::predicateWithFormat sits on top and sends that reason to the log.
 */
#include "platform/metadata/NSPredicate.h"

#include "platform/foundation/SystemLog.h"

namespace platform {
namespace {

// Words of the wider predicate language that this parser does not take; a
// bare name spelled like one of them is refused rather than read as a key.
const QStringList kReservedWords = {
    "AND", "OR", "NOT", "LIKE", "MATCHES", "CONTAINS", "BEGINSWITH", "ENDSWITH", "IN", "BETWEEN",
    "ANY", "ALL", "SOME", "NONE", "TRUEPREDICATE", "FALSEPREDICATE", "NIL", "NULL",
    "TRUE", "FALSE", "YES", "NO", "SELF", "FIRST", "LAST", "SIZE", "SUBQUERY", "FUNCTION",
};

// Parentheses nest by recursion; a bound keeps a hostile format off the stack's end.
constexpr int kMaximumNesting = 64;

// The position counts QChars from the start of the format, beginning at 0.
struct ParseError {
    QString message;
    qsizetype position;
};

// A recursive descent over the format; every method either advances past
// what it read or records the first error and stops.
class Parser {
public:
    Parser(const QString &format, const QVariantList &arguments)
        : m_format(format), m_arguments(arguments)
    {
    }

    PredicateParseResult parse()
    {
        QList<PredicateComparison> comparisons;
        parseConjunction(comparisons);
        skipSpace();
        // readAnd stops without an error only at the end or at ")", so what is left here is a ")"
        // that nothing opened: "a = 'b')" fails at position 7.
        if (!m_error && m_position < m_format.size())
            failHere(QStringLiteral("unexpected text"));
        // Unused arguments are refused too: "%K = %@" with three arguments reports 3 given and 2
        // used, at position 7, the end of the format.
        if (!m_error && m_nextArgument < m_arguments.size())
            fail(QStringLiteral("%1 arguments given but the format uses %2")
                     .arg(m_arguments.size())
                     .arg(m_nextArgument),
                 m_format.size());
        if (m_error)
            return {std::nullopt, QStringLiteral("%1 at position %2")
                                      .arg(m_error->message)
                                      .arg(m_error->position)};
        return {NSPredicate(std::move(comparisons)), {}};
    }

private:
    enum class SideKind { Key, Value };
    struct Side {
        SideKind kind;
        QVariant content; // the key path as a string, or the value
    };

    // Needs at least one term, so an empty format and "()" both fail, down in parseSide.
    void parseConjunction(QList<PredicateComparison> &comparisons)
    {
        parseTerm(comparisons);
        while (!m_error && readAnd())
            parseTerm(comparisons);
    }

    void parseTerm(QList<PredicateComparison> &comparisons)
    {
        skipSpace();
        if (peek() == u'(') {
            // The test comes before the count goes up, so 64 open parentheses are accepted and the
            // 65th is refused.
            if (m_nesting == kMaximumNesting)
                return failHere(QStringLiteral("parentheses nest too deeply"));
            ++m_position;
            ++m_nesting;
            parseConjunction(comparisons);
            --m_nesting;
            skipSpace();
            if (m_error)
                return;
            // The inner conjunction ended without an error, so the next character is either its
            // ")" or the end of the format.
            if (peek() != u')')
                return failHere(QStringLiteral("expected \")\""));
            ++m_position;
            return;
        }
        parseComparison(comparisons);
    }

    void parseComparison(QList<PredicateComparison> &comparisons)
    {
        const std::optional<Side> left = parseSide();
        if (!left)
            return;
        skipSpace();
        const qsizetype operatorPosition = m_position;
        const QString op = readOperator();
        if (op.isEmpty())
            return failHere(peek().isNull() ? QStringLiteral("expected \"=\" or \"==\", found the end")
                                            : QStringLiteral("expected \"=\" or \"==\", found \"%1\"").arg(peek()));
        // The operator was read whole, so "a <= 'b'" is refused as "<=" at the place where it
        // starts, not as a stray "<".
        if (op != u"=" && op != u"==")
            return fail(QStringLiteral("the operator \"%1\" is not supported").arg(op), operatorPosition);
        // Checked before any space is skipped: "=[c]" gets this message, while "= [c]" fails in
        // parseSide as an unexpected "[".
        if (peek() == u'[')
            return failHere(QStringLiteral("comparison options such as [c] are not supported"));
        const std::optional<Side> right = parseSide();
        if (!right)
            return;
        // Exactly one side must be a key. The order is free, so "'x' = name" gives the same
        // comparison as "name = 'x'".
        if (left->kind == right->kind)
            return fail(left->kind == SideKind::Key
                            ? QStringLiteral("a comparison of two keys is not supported")
                            : QStringLiteral("a comparison needs a key on one side"),
                        operatorPosition);
        const Side &key = left->kind == SideKind::Key ? *left : *right;
        const Side &value = left->kind == SideKind::Key ? *right : *left;
        comparisons.append({key.content.toString(), value.content});
    }

    std::optional<Side> parseSide()
    {
        skipSpace();
        const qsizetype start = m_position;
        const QChar c = peek();
        if (c == u'%')
            return parsePlaceholder();
        if (c == u'"' || c == u'\'')
            return parseQuoted();
        // A dot does not belong to a bare name, so "a.b = 'c'" stops at the "." where an operator
        // is expected; a key with a dot has to come through %K.
        if (c.isLetter() || c == u'_') {
            while (peek().isLetterOrNumber() || peek() == u'_')
                ++m_position;
            const QString word = m_format.mid(start, m_position - start);
            // Compared in upper case, so "size" and "First" are refused as well. A key with such a
            // name can still be passed through %K, which skips this test.
            if (kReservedWords.contains(word.toUpper())) {
                fail(QStringLiteral("\"%1\" is not supported").arg(word), start);
                return std::nullopt;
            }
            return Side{SideKind::Key, word};
        }
        if (c.isNull())
            failHere(QStringLiteral("unexpected end of format"));
        else if (c.isDigit() || c == u'-' || c == u'+')
            failHere(QStringLiteral("numbers are not supported"));
        else
            failHere(QStringLiteral("unexpected \"%1\"").arg(c));
        return std::nullopt;
    }

    std::optional<Side> parsePlaceholder()
    {
        const qsizetype start = m_position;
        const QChar placeholder = m_position + 1 < m_format.size() ? m_format[m_position + 1] : QChar();
        if (placeholder.isNull()) {
            fail(QStringLiteral("a lone \"%\" ends the format"), start);
            return std::nullopt;
        }
        if (placeholder != u'K' && placeholder != u'@') {
            fail(QStringLiteral("the placeholder \"%%1\" is not supported").arg(placeholder), start);
            return std::nullopt;
        }
        // Moves on before the argument is checked; the errors below use start, so they still point
        // at the "%".
        m_position += 2;
        if (m_nextArgument >= m_arguments.size()) {
            fail(QStringLiteral("the format uses more arguments than the %1 given")
                     .arg(m_arguments.size()),
                 start);
            return std::nullopt;
        }
        // %K and %@ draw from one list in the order they are written: in "%@ = %K" the first
        // argument is the value and the second the key.
        const QVariant argument = m_arguments[m_nextArgument++];
        // A value keeps the type it was given, so a 7 stays a number; whoever uses the comparison
        // must check the type.
        if (placeholder == u'@')
            return Side{SideKind::Value, argument};
        if (argument.typeId() != QMetaType::QString || argument.toString().isEmpty()) {
            fail(QStringLiteral("%K needs a non-empty string argument"), start);
            return std::nullopt;
        }
        return Side{SideKind::Key, argument};
    }

    // Called with the position on the opening quote. Only the same kind of quote closes the
    // string, so "it's" in double quotes needs no escape.
    std::optional<Side> parseQuoted()
    {
        const qsizetype start = m_position;
        const QChar quote = m_format[m_position++];
        QString text;
        while (m_position < m_format.size()) {
            const QChar c = m_format[m_position++];
            if (c == quote)
                return Side{SideKind::Value, text};
            if (c != u'\\') {
                text += c;
                continue;
            }
            const QChar escaped = peek();
            // Steps on even when the backslash was the last character. The escape is then null and
            // falls through to the error below, where the position less 2 is that of the
            // backslash.
            ++m_position;
            if (escaped == u'n')
                text += u'\n';
            else if (escaped == u't')
                text += u'\t';
            else if (escaped == u'"' || escaped == u'\'' || escaped == u'\\')
                text += escaped;
            else {
                fail(QStringLiteral("unsupported escape in a quoted string"), m_position - 2);
                return std::nullopt;
            }
        }
        fail(QStringLiteral("unterminated quoted string"), start);
        return std::nullopt;
    }

    // The operator as written: a word (LIKE, IN, ...) or a run of symbols.
    QString readOperator()
    {
        const qsizetype start = m_position;
        // Reads a whole word or a whole run of symbols, known or not, so that the caller can name
        // it. An empty result means that neither starts here.
        if (peek().isLetter()) {
            while (peek().isLetter())
                ++m_position;
        } else {
            while (!peek().isNull() && QStringView(u"!=<>").contains(peek()))
                ++m_position;
        }
        return m_format.mid(start, m_position - start);
    }

    // AND (any case) as a whole word, or "&&"; OR and || are refused here.
    bool readAnd()
    {
        skipSpace();
        const QStringView rest = QStringView(m_format).mid(m_position);
        // Not an error here: parseTerm or parse decides whether the end or the ")" is in its right
        // place.
        if (rest.isEmpty() || rest.startsWith(u')'))
            return false;
        if (rest.startsWith(u"&&")) {
            m_position += 2;
            return true;
        }
        // Measures the whole word first, so "ANDROID" is not taken for AND, while "AND(" is,
        // because "(" ends the word.
        qsizetype wordLength = 0;
        while (wordLength < rest.size() && (rest[wordLength].isLetterOrNumber() || rest[wordLength] == u'_'))
            ++wordLength;
        const QStringView word = rest.first(wordLength);
        if (word.compare(u"AND", Qt::CaseInsensitive) == 0) {
            m_position += wordLength;
            return true;
        }
        if (word.compare(u"OR", Qt::CaseInsensitive) == 0 || rest.startsWith(u"||"))
            failHere(QStringLiteral("OR is not supported"));
        else
            failHere(QStringLiteral("expected AND"));
        return false;
    }

    void skipSpace()
    {
        while (m_position < m_format.size() && m_format[m_position].isSpace())
            ++m_position;
    }

    // Gives a null QChar at the end, so callers can test the next character without a bounds
    // check.
    QChar peek() const { return m_position < m_format.size() ? m_format[m_position] : QChar(); }

    // Later errors are dropped, so a failure met while the callers unwind cannot hide the one that
    // caused it.
    void fail(const QString &message, qsizetype position)
    {
        if (!m_error)
            m_error = ParseError{message, position};
    }
    void failHere(const QString &message) { fail(message, m_position); }

    // Both are references, so the format and the arguments must outlive the parser;
    // parsePredicateFormat uses it up within one expression.
    const QString &m_format;
    const QVariantList &m_arguments;
    qsizetype m_position = 0;
    qsizetype m_nextArgument = 0;
    int m_nesting = 0;
    std::optional<ParseError> m_error;
};

} // namespace

PredicateParseResult parsePredicateFormat(const QString &format, const QVariantList &arguments)
{
    return Parser(format, arguments).parse();
}

} // namespace platform

NSPredicate::NSPredicate(QList<platform::PredicateComparison> comparisons)
    : m_comparisons(std::move(comparisons))
{
}

std::optional<NSPredicate> NSPredicate::predicateWithFormat(const QString &format,
                                                            const QVariantList &arguments)
{
    platform::PredicateParseResult result = platform::parsePredicateFormat(format, arguments);
    // One arg call fills both places in a single pass. Chained calls would also replace a "%1"
    // that stands in the format itself.
    if (!result.predicate)
        NSLogLine(QStringLiteral("NSPredicate: cannot parse \"%1\": %2").arg(format, result.error));
    return std::move(result.predicate);
}
