#pragma once
// The tokens of script source, each with its place in the source (in UTF-16
// units, as error ranges count). Words are not told apart from keywords here:
// the parser decides what a word means where it stands, since most of the
// language's terms are phrases ("POSIX file", "do shell script") whose words
// are ordinary names elsewhere.

#include "platform/applescript/ScriptError.h"

#include <QString>

#include <optional>
#include <vector>

namespace platform::applescript {

enum class TokenKind {
    Word,        // a name or a keyword; text is as written
    BarredWord,  // |any text|: always a name, never a keyword
    Integer,     // fits in 32 bits
    Real,
    String,      // text holds the string's value, escapes resolved
    Chevron,     // «event testecho», «class furl»: text holds what is inside
    Symbol,      // ( ) { } , : & + - * / = ≠ < > ≤ ≥ ^
    Unknown,     // a character that starts no token; the parser says what it expected
    EndOfLine,
    EndOfScript,
};

struct Token {
    TokenKind kind = TokenKind::EndOfScript;
    SourceRange range;
    QString text;
    qint32 integer = 0;
    double real = 0;

    bool isWord(QStringView word) const
    {
        return kind == TokenKind::Word && text.compare(word, Qt::CaseInsensitive) == 0;
    }
    bool isSymbol(QStringView symbol) const { return kind == TokenKind::Symbol && text == symbol; }
};

// How a token is named in "Expected … but found …": "identifier", "number",
// "end of line", or the token itself in curly quotes.
QString describeToken(const Token &token);

// The whole source as tokens, ending with one EndOfScript token; a doubled
// line end and comments leave one EndOfLine, and "¬" joins a line to the
// next. An unterminated string, comment or «…», a bad escape or a number
// too large is a compile error, and so is a source longer than
// kMaxSourceLength (UTF-16 units).
constexpr qsizetype kMaxSourceLength = 1 << 20;
std::optional<std::vector<Token>> tokenize(const QString &source, ScriptError *error);

} // namespace platform::applescript
