/*
 * Turns script source into a flat list of tokens, each with its kind, its text or numeric value,
 * and its range in the source. A single forward pass keeps one position: the run loop calls a
 * dispatcher that looks at the current character and hands over to a scanner for that kind of
 * text, which moves the position past what it read. Comments, spaces and continued line ends yield
 * no token, while the other line ends are kept because they separate statements. The first error
 * stops the pass and is reported with its range. Odd characters do not stop it; they become
 * Unknown tokens for the consumer to deal with.
 */
#include "platform/applescript/ScriptLexer.h"

#include <cmath>
#include <limits>

namespace platform::applescript {

namespace {

constexpr char16_t kContinuation = u'\u00AC'; // ¬
constexpr char16_t kOpenChevron = u'\u00AB';  // «
constexpr char16_t kCloseChevron = u'\u00BB'; // »
constexpr char16_t kOpenCurlyQuote = u'\u201C';
constexpr char16_t kCloseCurlyQuote = u'\u201D';

bool isLineEnd(QChar c)
{
    return c == u'\n' || c == u'\r' || c == u'\u2028' || c == u'\u2029';
}

// Decides both where a word may begin and whether a number runs into a word, so a change here
// affects number() too.
bool isWordStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

// Combining marks count, so a letter written as base plus accent stays in one word; digits are
// allowed here but not at the start.
bool isWordPart(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c.isMark();
}

// Good for one run: the tokens are moved out at the end, and the source is held by reference, so
// it must outlive the object.
class Lexer
{
public:
    Lexer(const QString &source, ScriptError *error)
        : m_source(source)
        , m_error(error)
    {
    }

    std::optional<std::vector<Token>> run()
    {
        if (m_source.size() > kMaxSourceLength)
            return fail({0, 0}, QStringLiteral("The script is too long: it may hold at most %1 characters.")
                                    .arg(kMaxSourceLength));
        // Ends because next() either moves m_at forward or returns false.
        while (m_at < m_source.size()) {
            if (!next())
                return std::nullopt;
        }
        // A zero-length token just past the last character, present even for an empty source, so a
        // reader of the list meets an end marker before running off it.
        add(TokenKind::EndOfScript, m_source.size(), m_source.size());
        return std::move(m_tokens);
    }

private:
    // Past the end this gives a null QChar, which matches no digit, quote or symbol, so lookahead
    // of one or two characters needs no bounds check of its own.
    QChar at(qsizetype index) const { return index < m_source.size() ? m_source[index] : QChar(); }

    // Returns nullopt so that run() can pass it straight on; the scanners, which return bool,
    // ignore it and return false themselves. The error pointer may be null.
    std::nullopt_t fail(SourceRange range, const QString &brief)
    {
        if (m_error)
            *m_error = ScriptError{errOSASyntaxError, brief, {}, range};
        return std::nullopt;
    }

    void add(TokenKind kind, qsizetype start, qsizetype end, QString text = {})
    {
        // Blank lines and comments leave at most one line end, and none at the start.
        if (kind == TokenKind::EndOfLine && (m_tokens.empty() || m_tokens.back().kind == TokenKind::EndOfLine))
            return;
        Token token;
        token.kind = kind;
        token.range = {start, end - start};
        token.text = std::move(text);
        m_tokens.push_back(std::move(token));
    }

    // Reads one item at m_at. False means an error has been recorded; true does not promise a new
    // token, as spaces and comments add none.
    bool next()
    {
        const QChar c = m_source[m_at];
        // Must come before the isSpace() test, which is also true for line ends and would swallow
        // them without a token.
        if (isLineEnd(c)) {
            const qsizetype start = m_at++;
            // CR LF counts as one line end, with a range of two characters.
            if (c == u'\r' && at(m_at) == u'\n')
                ++m_at;
            add(TokenKind::EndOfLine, start, m_at);
            return true;
        }
        if (c.isSpace()) {
            ++m_at;
            return true;
        }
        if (c == kContinuation)
            return continuation();
        // Both comment openers are tested before symbol(), which would otherwise yield "-" "-" or
        // "(" "*".
        if (c == u'-' && at(m_at + 1) == u'-')
            return lineComment();
        if (c == u'#')
            return lineComment();
        if (c == u'(' && at(m_at + 1) == u'*')
            return blockComment();
        if (c == u'"' || c == kOpenCurlyQuote)
            return string();
        if (c.isDigit())
            return number();
        if (isWordStart(c)) {
            const qsizetype start = m_at;
            while (m_at < m_source.size() && isWordPart(m_source[m_at]))
                ++m_at;
            add(TokenKind::Word, start, m_at, m_source.mid(start, m_at - start));
            return true;
        }
        if (c == u'|')
            return barredWord();
        if (c == kOpenChevron)
            return chevron();
        return symbol();
    }

    // Swallows the line end after the sign, so a statement goes on over two source lines with no
    // EndOfLine between. Only blanks may stand between the two; if anything else follows, the sign
    // becomes an Unknown token and scanning resumes at that other text.
    bool continuation()
    {
        const qsizetype start = m_at++;
        while (m_at < m_source.size() && m_source[m_at].isSpace() && !isLineEnd(m_source[m_at]))
            ++m_at;
        if (m_at < m_source.size() && !isLineEnd(m_source[m_at])) {
            add(TokenKind::Unknown, start, start + 1, QString(kContinuation));
            return true;
        }
        if (m_at < m_source.size()) {
            if (m_source[m_at] == u'\r' && at(m_at + 1) == u'\n')
                ++m_at;
            ++m_at;
        }
        return true;
    }

    // Stops before the line end and leaves it for next(), so a statement followed by a comment is
    // still ended.
    bool lineComment()
    {
        while (m_at < m_source.size() && !isLineEnd(m_source[m_at]))
            ++m_at;
        return true;
    }

    bool blockComment()
    {
        // Comments nest; a counter keeps the depth, so nesting costs no stack.
        const qsizetype start = m_at;
        // The opener is counted by the first turn of the loop. For "(* a (* b *) c *)" the depth
        // goes 1, 2, 1, 0, and only the last closer returns. Line ends inside are skipped without
        // a token.
        qsizetype depth = 0;
        while (m_at < m_source.size()) {
            if (m_source[m_at] == u'(' && at(m_at + 1) == u'*') {
                ++depth;
                m_at += 2;
            } else if (m_source[m_at] == u'*' && at(m_at + 1) == u')') {
                m_at += 2;
                if (--depth == 0)
                    return true;
            } else {
                ++m_at;
            }
        }
        fail({start, m_at - start}, QStringLiteral("Expected “*)” but found end of script."));
        return false;
    }

    bool string()
    {
        const qsizetype start = m_at;
        // The opening quote picks the closing one, so a straight quote inside a curly-quoted
        // string is plain text. Line ends are also kept as part of the value.
        const char16_t close = m_source[m_at] == kOpenCurlyQuote ? kCloseCurlyQuote : u'"';
        ++m_at;
        QString value;
        while (m_at < m_source.size()) {
            const QChar c = m_source[m_at];
            if (c == close) {
                ++m_at;
                add(TokenKind::String, start, m_at, std::move(value));
                return true;
            }
            if (c == u'\\') {
                const QChar escaped = at(m_at + 1);
                switch (escaped.unicode()) {
                case u'"': value += u'"'; break;
                case u'\\': value += u'\\'; break;
                case u'n': value += u'\n'; break;
                case u'r': value += u'\r'; break;
                case u't': value += u'\t'; break;
                default:
                    // Reached with the closing curly quote, which may be escaped only in a string
                    // that it would end.
                    if (escaped == close) {
                        value += escaped;
                        break;
                    }
                    // A backslash as the very last character has nothing after it, so the range
                    // covers one character, not two.
                    fail({m_at, escaped.isNull() ? 1 : 2}, QStringLiteral("Expected “\"” but found unknown token."));
                    return false;
                }
                m_at += 2;
                continue;
            }
            value += c;
            ++m_at;
        }
        fail({start, m_at - start}, QStringLiteral("Expected “\"” but found end of script."));
        return false;
    }

    bool number()
    {
        const qsizetype start = m_at;
        while (m_at < m_source.size() && m_source[m_at].isDigit())
            ++m_at;
        bool real = false;
        // The point belongs to the number only if a digit follows: "1.5" is one real, while "1."
        // leaves the point to be read separately.
        if (at(m_at) == u'.' && at(m_at + 1).isDigit()) {
            real = true;
            ++m_at;
            while (m_at < m_source.size() && m_source[m_at].isDigit())
                ++m_at;
        }
        // An exponent needs a digit, directly or after a sign. The step of two passes "e5" or
        // "e+", and the loop takes the remaining digits. In "2e" the letter is left for the word
        // check below.
        if ((at(m_at) == u'e' || at(m_at) == u'E')
            && (at(m_at + 1).isDigit() || ((at(m_at + 1) == u'+' || at(m_at + 1) == u'-') && at(m_at + 2).isDigit()))) {
            real = true;
            m_at += 2;
            while (m_at < m_source.size() && m_source[m_at].isDigit())
                ++m_at;
        }
        // A number runs straight into a word only by mistake ("12abc").
        if (m_at < m_source.size() && isWordStart(m_source[m_at])) {
            // "12abc" gives Unknown "12a" and then the word "bc".
            add(TokenKind::Unknown, start, m_at + 1, m_source.mid(start, m_at + 1 - start));
            m_at += 1;
            return true;
        }
        const QString text = m_source.mid(start, m_at - start);
        Token token;
        token.range = {start, m_at - start};
        token.text = text;
        // Digits ASCII or not: read the value from their numeric values.
        QString ascii;
        ascii.reserve(text.size());
        // isDigit() accepts digits of other scripts, but the conversions below read only ASCII
        // ones. The token's text keeps the original spelling.
        for (const QChar c : text)
            ascii += c.isDigit() ? QChar(u'0' + c.digitValue()) : c;
        bool ok = false;
        if (!real) {
            const qlonglong value = ascii.toLongLong(&ok);
            // The sign is a separate symbol, so only the upper bound matters. 2147483647 stays an
            // integer; 2147483648, or digits too long even for 64 bits, falls through and becomes
            // a real.
            if (ok && value <= std::numeric_limits<qint32>::max()) {
                token.kind = TokenKind::Integer;
                token.integer = qint32(value);
                // Pushed directly because add() carries no numeric value.
                m_tokens.push_back(std::move(token));
                return true;
            }
        }
        const double value = ascii.toDouble(&ok);
        if (!ok || !std::isfinite(value)) {
            fail(token.range, QStringLiteral("The result of a numeric operation was too large."));
            return false;
        }
        token.kind = TokenKind::Real;
        token.real = value;
        m_tokens.push_back(std::move(token));
        return true;
    }

    bool barredWord()
    {
        const qsizetype start = m_at++;
        while (m_at < m_source.size() && m_source[m_at] != u'|' && !isLineEnd(m_source[m_at]))
            ++m_at;
        if (at(m_at) != u'|') {
            fail({start, m_at - start}, m_at < m_source.size() ? QStringLiteral("Expected “|” but found end of line.")
                                                               : QStringLiteral("Expected “|” but found end of script."));
            return false;
        }
        ++m_at;
        // The range includes both bars and the text neither: "|my var|" spans 8 characters and
        // yields the 6 between.
        add(TokenKind::BarredWord, start, m_at, m_source.mid(start + 1, m_at - start - 2));
        return true;
    }

    bool chevron()
    {
        const qsizetype start = m_at++;
        while (m_at < m_source.size() && m_source[m_at] != kCloseChevron && !isLineEnd(m_source[m_at]))
            ++m_at;
        if (at(m_at) != kCloseChevron) {
            fail({start, m_at - start}, m_at < m_source.size() ? QStringLiteral("Expected “»” but found end of line.")
                                                               : QStringLiteral("Expected “»” but found end of script."));
            return false;
        }
        ++m_at;
        // Built as for a barred word, but blanks just inside the chevrons are dropped.
        add(TokenKind::Chevron, start, m_at, m_source.mid(start + 1, m_at - start - 2).trimmed());
        return true;
    }

    bool symbol()
    {
        const qsizetype start = m_at;
        const QChar c = m_source[m_at];
        // The two-character spellings become the single signs, so a reader compares against one
        // form; the range still covers both characters.
        if ((c == u'<' || c == u'>') && at(m_at + 1) == u'=') {
            m_at += 2;
            add(TokenKind::Symbol, start, m_at, c == u'<' ? QStringLiteral("≤") : QStringLiteral("≥"));
            return true;
        }
        static const QString symbols = QStringLiteral("(){},:&+-*/=≠<>≤≥^");
        ++m_at;
        if (symbols.contains(c))
            add(TokenKind::Symbol, start, m_at, QString(c));
        else
            add(TokenKind::Unknown, start, m_at, QString(c));
        return true;
    }

    const QString &m_source;
    ScriptError *m_error;
    qsizetype m_at = 0;
    std::vector<Token> m_tokens;
};

} // namespace

// Wording for error messages. Words, numbers and strings are named by kind, whereas a symbol is
// quoted as itself, so "≤" is shown even where the source has "<=".
QString describeToken(const Token &token)
{
    switch (token.kind) {
    case TokenKind::Word:
    case TokenKind::BarredWord:
        return QStringLiteral("identifier");
    case TokenKind::Integer:
    case TokenKind::Real:
        return QStringLiteral("number");
    case TokenKind::String:
        return QStringLiteral("“\"”");
    case TokenKind::Chevron:
        return QStringLiteral("“«”");
    case TokenKind::Unknown:
        return QStringLiteral("unknown token");
    case TokenKind::EndOfLine:
        return QStringLiteral("end of line");
    case TokenKind::EndOfScript:
        return QStringLiteral("end of script");
    case TokenKind::Symbol:
        break;
    }
    return QStringLiteral("“") + token.text + QStringLiteral("”");
}

std::optional<std::vector<Token>> tokenize(const QString &source, ScriptError *error)
{
    return Lexer(source, error).run();
}

} // namespace platform::applescript
