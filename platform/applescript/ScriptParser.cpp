/*
 * Builds the tree of nodes for a whole script by recursive descent over the token list that
 * tokenize returns. Top-level statements go into one body block, and handlers into a table keyed
 * by name. A statement is chosen by its first word, while an expression passes through one method
 * for each strength of binding, from "or" down to a single literal, name or phrase. The methods
 * share a cursor into the tokens, a stack of dictionaries that decides which words are terms
 * inside a tell, and counters for nesting and loops. A null node, false or an empty optional means
 * that the failure has been reported, and callers then return at once.
 */
#include "platform/applescript/ScriptParser.h"

#include "platform/applescript/ScriptLexer.h"
#include "platform/applescript/ScriptTerminology.h"

#include <QSet>

namespace platform::applescript {

namespace {

using NodePtr = std::unique_ptr<Node>;

// Words that are the language's own and never name a variable.
const QSet<QString> &reservedWords()
{
    // The entries are in lower case because the lookup lowers the token's text first. An entry
    // with a capital would not be found.
    static const QSet<QString> words = {
        QStringLiteral("set"), QStringLiteral("to"), QStringLiteral("tell"), QStringLiteral("end"),
        QStringLiteral("on"), QStringLiteral("return"), QStringLiteral("if"), QStringLiteral("then"),
        QStringLiteral("else"), QStringLiteral("and"), QStringLiteral("or"), QStringLiteral("not"),
        QStringLiteral("is"), QStringLiteral("as"), QStringLiteral("of"), QStringLiteral("the"),
        QStringLiteral("true"), QStringLiteral("false"), QStringLiteral("my"), QStringLiteral("error"),
        QStringLiteral("global"), QStringLiteral("div"), QStringLiteral("mod"), QStringLiteral("contains"),
        QStringLiteral("application"), QStringLiteral("app"), QStringLiteral("alias"), QStringLiteral("file"),
        QStringLiteral("given"), QStringLiteral("copy"), QStringLiteral("get"), QStringLiteral("count"),
        QStringLiteral("item"), QStringLiteral("does"), QStringLiteral("equals"), QStringLiteral("with"),
        QStringLiteral("without"), QStringLiteral("repeat"), QStringLiteral("exit"),
    };
    return words;
}

// Words after which an optional expression (a command's direct parameter, a
// return value) is known to be absent.
const QSet<QString> &nonStarters()
{
    // In lower case for the same reason as the reserved words. "times" is not reserved but stands
    // here so that a command used as the count of a repeat does not take it for its direct
    // parameter.
    static const QSet<QString> words = {
        QStringLiteral("to"), QStringLiteral("then"), QStringLiteral("else"), QStringLiteral("end"),
        QStringLiteral("of"), QStringLiteral("as"), QStringLiteral("and"), QStringLiteral("or"),
        QStringLiteral("with"), QStringLiteral("without"), QStringLiteral("given"), QStringLiteral("is"),
        QStringLiteral("contains"), QStringLiteral("does"), QStringLiteral("div"), QStringLiteral("mod"),
        QStringLiteral("equals"), QStringLiteral("times"),
    };
    return words;
}

bool isReserved(const Token &token)
{
    // The test on the kind lets |set| name a variable although set cannot: a barred word has
    // another kind, whatever its text.
    return token.kind == TokenKind::Word && reservedWords().contains(token.text.toLower());
}

// A four-character code written inside «class …» or «event …»: exactly four
// Latin-1 characters.
std::optional<FourCharCode> codeOf(QStringView text)
{
    if (text.size() != 4)
        return std::nullopt;
    FourCharCode code = 0;
    for (const QChar c : text) {
        // A larger value would spill into the byte of the character before it, so the text is
        // refused as a code.
        if (c.unicode() > 0xFF)
            return std::nullopt;
        // The first character ends up in the highest byte. For "TEXT" the value grows from 0x54 to
        // 0x5445, 0x544558 and 0x54455854.
        code = (code << 8) | c.unicode();
    }
    return code;
}

// One Parser compiles one script: nothing sets the cursor or the failure flag back, so run is to
// be called once. Methods that build a node return null on failure, but a null child inside a
// finished node means an optional part that was left out.
class Parser
{
public:
    // The list must hold at least the EndOfScript token that tokenize puts last, since peek and
    // take fall back on the last token. The error may be null, and nothing is then written.
    Parser(std::vector<Token> tokens, ScriptError *error)
        : m_tokens(std::move(tokens))
        , m_error(error)
    {
    }

    std::optional<CompiledScript> run()
    {
        CompiledScript script;
        script.body = make(NodeKind::Block, {0, 0});
        for (;;) {
            skipLineEnds();
            if (peek().kind == TokenKind::EndOfScript)
                break;
            // These words open a handler only here at the top level. Inside a block, "on" is
            // reported as a missing "end", so handlers do not nest.
            if (peek().isWord(u"on") || peek().isWord(u"to")) {
                if (!handler(script))
                    return std::nullopt;
                continue;
            }
            NodePtr node = statement();
            // The line end is required after a statement, so two statements on one line are an
            // error at the second one's first token.
            if (!node || !lineEnd())
                return std::nullopt;
            script.body->children.push_back(std::move(node));
        }
        // An explicit run handler is the script's top level; it cannot have both.
        const auto run = script.handlers.constFind(nameKey(QStringLiteral("run")));
        // A script with only handlers leaves the body empty and passes. One with "on run … end
        // run" and a single statement beside it does not.
        if (run != script.handlers.cend() && !script.body->children.empty()) {
            // fail writes the number of a syntax error, so the more specific number has to be put
            // in after it, and only when there is an error to fill.
            fail(run->range, QStringLiteral("The run handler is specified more than once."));
            if (m_error)
                m_error->number = -2752;
            return std::nullopt;
        }
        return script;
    }

private:
    // Depth of nesting; every rule that can recur takes one level.
    class Nesting
    {
    public:
        // The level is given back by the destructor, so each of the many early returns leaves the
        // depth balanced. Declare it as a named local: a temporary would give the level back at
        // once.
        explicit Nesting(Parser &parser)
            : m_parser(parser)
        {
            ++m_parser.m_depth;
        }
        ~Nesting() { --m_parser.m_depth; }
        bool tooDeep() const
        {
            // The level has already been counted here, so exactly kMaxNesting levels are allowed.
            // A parenthesis costs two, one in expression and one in operand: the statement "x"
            // reaches depth 3 and "(x)" depth 5. Without the bound, a long run of "(" would use up
            // the stack. The caller must return when this is true.
            if (m_parser.m_depth <= kMaxNesting)
                return false;
            m_parser.fail(m_parser.peek().range, QStringLiteral("The script nests too deeply."));
            return true;
        }

    private:
        Parser &m_parser;
    };

    const Token &peek(size_t ahead = 0) const
    {
        // Looking past the end gives the last token, EndOfScript, instead of reading outside the
        // list. With 3 tokens and the cursor at 2, one token ahead is min(3, 2) = 2.
        const size_t index = std::min(m_at + ahead, m_tokens.size() - 1);
        return m_tokens[index];
    }
    // Moves the cursor even at the last token, so it can pass the end of the list; peek and since
    // allow for that. The reference stays valid while later tokens are taken, because the list
    // does not change during the parse.
    const Token &take() { return m_tokens[std::min(m_at++, m_tokens.size() - 1)]; }

    // Matches without regard to case, as isWord does. A barred word does not match, so |POSIX|
    // file is not the phrase.
    bool peekWords(const QStringList &words, size_t ahead = 0) const
    {
        for (qsizetype i = 0; i < words.size(); ++i) {
            if (!peek(ahead + size_t(i)).isWord(words[i]))
                return false;
        }
        return true;
    }
    bool takeWords(const QStringList &words)
    {
        // Takes the whole phrase or nothing, so callers can try one phrase after another from the
        // same place.
        if (!peekWords(words))
            return false;
        m_at += size_t(words.size());
        return true;
    }
    bool takeWord(QStringView word)
    {
        if (!peek().isWord(word))
            return false;
        ++m_at;
        return true;
    }

    void skipLineEnds()
    {
        while (peek().kind == TokenKind::EndOfLine)
            ++m_at;
    }

    QString found(const Token &token) const
    {
        // Reserved words are quoted in the message, in lower case however the script wrote them.
        // Other words are named by describeToken as an identifier.
        if (isReserved(token))
            return QStringLiteral("“") + token.text.toLower() + QStringLiteral("”");
        return describeToken(token);
    }

    // Keeps the first failure and drops later ones, which would only describe the way back out of
    // it. The null pointer it returns lets a method that builds nodes report and return in one
    // statement; methods that return bool ignore it.
    std::nullptr_t fail(SourceRange range, const QString &brief)
    {
        if (m_error && !m_failed)
            *m_error = ScriptError{errOSASyntaxError, brief, {}, range};
        m_failed = true;
        return nullptr;
    }
    std::nullptr_t expected(const QString &what)
    {
        // The message and the range both come from the token at the cursor, so this must be called
        // before the offending token is taken.
        return fail(peek().range, QStringLiteral("Expected %1 but found %2.").arg(what, found(peek())));
    }

    static NodePtr make(NodeKind kind, SourceRange range)
    {
        auto node = std::make_unique<Node>();
        node->kind = kind;
        node->range = range;
        return node;
    }
    // The range from start to the end of the last token taken.
    SourceRange since(SourceRange start) const
    {
        // The last token taken is the one before the cursor. The two bounds cover a cursor still
        // at 0 and one that take has moved past the end of the list.
        const Token &last = m_tokens[m_at == 0 ? 0 : std::min(m_at, m_tokens.size()) - 1];
        // With a start at 4 and a last token at 10 of length 3, the end is 13 and the length 9. If
        // nothing has been taken since the start, the last token ends before it, and the maximum
        // gives an empty range instead of a negative length.
        const qsizetype end = std::max(last.range.location + last.range.length, start.location);
        return {start.location, end - start.location};
    }
    NodePtr wrap(NodeKind kind, SourceRange start, NodePtr child)
    {
        // The range is worked out now, so the child must already be parsed for the new node to
        // cover it.
        NodePtr node = make(kind, since(start));
        node->children.push_back(std::move(child));
        return node;
    }

    bool lineEnd()
    {
        // The end of the script serves as a line end, so the last line needs no line break. It is
        // not taken, and the loops in run and block still see it.
        if (peek().kind == TokenKind::EndOfLine || peek().kind == TokenKind::EndOfScript) {
            skipLineEnds();
            return true;
        }
        expected(QStringLiteral("end of line"));
        return false;
    }

    // Only the innermost tell counts: the terms of an enclosing one are not searched. Null means
    // either no tell at all or a tell whose target has no known dictionary, and insideTell tells
    // these apart.
    const Terminology *terms() const { return m_terms.empty() ? nullptr : m_terms.back(); }
    bool insideTell() const { return !m_terms.empty(); }

    // ---- Handlers and statements ----

    bool name(QString &out, const QString &what)
    {
        const Token &token = peek();
        // A barred word is a name even if it spells a reserved word. On failure out is left as it
        // was.
        if ((token.kind == TokenKind::Word && !isReserved(token)) || token.kind == TokenKind::BarredWord) {
            out = take().text;
            return true;
        }
        expected(what);
        return false;
    }

    bool handler(CompiledScript &script)
    {
        // Takes the "on" or "to" that run has seen. Its range marks where the handler starts, and
        // is also what a duplicate is reported at.
        const SourceRange start = take().range;
        Handler handler;
        if (!name(handler.name, QStringLiteral("identifier")))
            return false;
        // The parameter list is optional as a whole, so "on run" and "on run()" both give a
        // handler without parameters. After a comma another name is required.
        if (peek().isSymbol(u"(")) {
            take();
            if (!peek().isSymbol(u")")) {
                for (;;) {
                    QString parameter;
                    if (!name(parameter, QStringLiteral("identifier")))
                        return false;
                    handler.parameters.append(parameter);
                    if (!peek().isSymbol(u","))
                        break;
                    take();
                }
            }
            if (!peek().isSymbol(u")")) {
                expected(QStringLiteral("“,” or “)”"));
                return false;
            }
            take();
        }
        if (!lineEnd())
            return false;
        NodePtr body = block();
        // block stops in front of the closing "end" without taking it, so end must follow
        // directly.
        if (!body || !end(handler.name))
            return false;
        handler.body = std::move(body);
        handler.range = since(start);
        const QString key = nameKey(handler.name);
        // Looked up before the insert, which would put the second handler in the place of the
        // first. Names clash when nameKey gives them the same key.
        if (script.handlers.contains(key)) {
            fail(start, QStringLiteral("The %1 handler is specified more than once.").arg(handler.name));
            if (m_error)
                m_error->number = -2752;
            return false;
        }
        script.handlers.insert(key, std::move(handler));
        return lineEnd();
    }

    // "end" or "end WORD" closing a block opened by the word.
    bool end(const QString &word)
    {
        if (!peek().isWord(u"end")) {
            expected(QStringLiteral("“end”"));
            return false;
        }
        const Token &endToken = take();
        const Token &next = peek();
        // The word after "end" is optional, but when there is one it must name what is being
        // closed. This catches an "end if" that stands where a tell is still open.
        if (next.kind == TokenKind::Word || next.kind == TokenKind::BarredWord) {
            if (next.text.compare(word, Qt::CaseInsensitive) != 0) {
                // The range covers both words: "end" at 20 and "tell" at 24 with length 4 give 24
                // + 4 - 20 = 8.
                fail({endToken.range.location, next.range.location + next.range.length - endToken.range.location},
                     QStringLiteral("Expected “end” or “end %1” but found “end %2”.").arg(word, next.text));
                return false;
            }
            take();
        }
        return true;
    }

    // Statements up to "end" or "else".
    NodePtr block()
    {
        Nesting nesting(*this);
        if (nesting.tooDeep())
            return nullptr;
        NodePtr node = make(NodeKind::Block, peek().range);
        for (;;) {
            skipLineEnds();
            const Token &token = peek();
            // The stopping word is left for the caller, which knows whether "else" is allowed.
            // ifStatement takes it, while the other callers pass it to end, which reports it.
            if (token.isWord(u"end") || token.isWord(u"else"))
                return node;
            if (token.kind == TokenKind::EndOfScript)
                return expected(QStringLiteral("“end”"));
            // A handler that starts here shows that the block before it was not closed, so that is
            // reported rather than a word that cannot begin an expression.
            if (token.isWord(u"on"))
                return expected(QStringLiteral("“end”"));
            NodePtr child = statement();
            if (!child || !lineEnd())
                return nullptr;
            node->children.push_back(std::move(child));
        }
    }

    NodePtr statement()
    {
        Nesting nesting(*this);
        if (nesting.tooDeep())
            return nullptr;
        // The words tested below are all reserved, so none of them can hide a variable. The method
        // chosen takes the word itself. Whatever is left is an expression, such as a command, a
        // handler call or a plain value.
        const Token &token = peek();
        if (token.isWord(u"set"))
            return setStatement();
        if (token.isWord(u"copy"))
            return copyStatement();
        if (token.isWord(u"tell"))
            return tellStatement();
        if (token.isWord(u"if"))
            return ifStatement();
        if (token.isWord(u"return"))
            return returnStatement();
        if (token.isWord(u"error"))
            return errorStatement();
        if (token.isWord(u"global"))
            return globalStatement();
        if (token.isWord(u"repeat"))
            return repeatStatement();
        if (token.isWord(u"exit"))
            return exitStatement();
        return expression();
    }

    // repeat [N times | while C | until C | with V from A to B [by S] |
    // with V in L] … end [repeat]
    NodePtr repeatStatement()
    {
        // The form goes into the node's integer and the loop variable into its text. The children
        // are what the form needs, in order, and then the body as the last one.
        const SourceRange start = take().range;
        NodePtr node = make(NodeKind::Repeat, start);
        RepeatForm form = RepeatForm::Forever;
        if (peek().isWord(u"while") || peek().isWord(u"until")) {
            // One take serves both words, since the condition above has made sure that it is one
            // of them.
            form = take().isWord(u"while") ? RepeatForm::While : RepeatForm::Until;
            NodePtr condition = expression();
            if (!condition)
                return nullptr;
            node->children.push_back(std::move(condition));
        } else if (takeWord(u"with")) {
            QString variable;
            if (!name(variable, QStringLiteral("variable name")))
                return nullptr;
            node->text = variable;
            if (takeWord(u"from")) {
                form = RepeatForm::Range;
                NodePtr from = expression();
                if (!from)
                    return nullptr;
                if (!takeWord(u"to") && !takeWord(u"thru") && !takeWord(u"through"))
                    return expected(QStringLiteral("“to”"));
                NodePtr to = expression();
                if (!to)
                    return nullptr;
                // Stays null when no step is written, and is still added as a child, so that the
                // body has a fixed place. "repeat with i from 1 to 10" has the children 1, 10,
                // null and the body.
                NodePtr by;
                if (takeWord(u"by")) {
                    by = expression();
                    if (!by)
                        return nullptr;
                }
                node->children.push_back(std::move(from));
                node->children.push_back(std::move(to));
                node->children.push_back(std::move(by));
            } else if (takeWord(u"in")) {
                form = RepeatForm::Each;
                NodePtr list = expression();
                if (!list)
                    return nullptr;
                node->children.push_back(std::move(list));
            } else {
                return expected(QStringLiteral("“from” or “in”"));
            }
        } else if (peek().kind != TokenKind::EndOfLine && peek().kind != TokenKind::EndOfScript) {
            // Anything else before the line end is read as a count, with "times" required after
            // it. A bare "repeat" keeps the form Forever.
            form = RepeatForm::Times;
            NodePtr count = expression();
            if (!count)
                return nullptr;
            if (!takeWord(u"times"))
                return expected(QStringLiteral("“times”"));
            node->children.push_back(std::move(count));
        }
        node->integer = qint32(form);
        if (!lineEnd())
            return nullptr;
        // Counts the loop just while its body is parsed. There is no return between the two steps,
        // so the count is restored on failure as well.
        ++m_loops;
        NodePtr body = block();
        --m_loops;
        if (!body || !end(QStringLiteral("repeat")))
            return nullptr;
        node->children.push_back(std::move(body));
        node->range = since(start);
        return node;
    }

    // "exit repeat", or "exit": only inside a repeat.
    NodePtr exitStatement()
    {
        const SourceRange start = take().range;
        takeWord(u"repeat");
        // A tell or an if between the loop and the "exit" makes no difference, because only
        // repeats change the count.
        if (m_loops == 0)
            return fail(since(start), QStringLiteral("“exit” can only be used inside a “repeat” loop."));
        return make(NodeKind::ExitRepeat, since(start));
    }

    // A variable, or a property of the application told.
    NodePtr assignable()
    {
        takeWord(u"the");
        // Tried before variables, so inside a tell a word that spells a property of the
        // application is that property. A barred word does not match a term and remains a
        // variable.
        if (const ClassTerm *property = matchTerm(terms() ? &terms()->properties : nullptr)) {
            const SourceRange start = peek().range;
            m_at += size_t(property->words.size());
            NodePtr node = make(NodeKind::Property, since(start));
            node->code = property->code;
            // Without "of" the node has no child. With it, the child is the container, and the
            // range is worked out again to take it in.
            if (takeWord(u"of")) {
                NodePtr container = operand();
                if (!container)
                    return nullptr;
                node->children.push_back(std::move(container));
                node->range = since(start);
            }
            return node;
        }
        const Token &token = peek();
        if ((token.kind == TokenKind::Word && !isReserved(token)) || token.kind == TokenKind::BarredWord) {
            NodePtr node = make(NodeKind::Variable, token.range);
            node->text = take().text;
            return node;
        }
        return expected(QStringLiteral("variable name or property"));
    }

    NodePtr setStatement()
    {
        const SourceRange start = take().range;
        NodePtr target = assignable();
        if (!target)
            return nullptr;
        if (!takeWord(u"to"))
            return expected(QStringLiteral("“to”"));
        NodePtr value = expression();
        if (!value)
            return nullptr;
        // Made after the value has been parsed so that the range covers the whole statement. The
        // target is child 0 and the value child 1.
        NodePtr node = make(NodeKind::Set, since(start));
        node->children.push_back(std::move(target));
        node->children.push_back(std::move(value));
        return node;
    }

    NodePtr copyStatement()
    {
        const SourceRange start = take().range;
        NodePtr value = expression();
        if (!value)
            return nullptr;
        if (!takeWord(u"to"))
            return expected(QStringLiteral("“to”"));
        NodePtr target = assignable();
        if (!target)
            return nullptr;
        // Gives the same kind of node as "set", with the children in that order too, although the
        // source has them the other way round: "copy x to y" becomes Set with y first and x
        // second.
        NodePtr node = make(NodeKind::Set, since(start));
        node->children.push_back(std::move(target));
        node->children.push_back(std::move(value));
        return node;
    }

    NodePtr tellStatement()
    {
        const SourceRange start = take().range;
        // The target is parsed before the new dictionary is pushed, so its words are still read
        // with the terms of the enclosing tell, if there is one.
        NodePtr target = expression();
        if (!target)
            return nullptr;
        // Terms come from the dictionary of an application named in the text.
        const Terminology *dictionary = nullptr;
        // Only a literal name can be looked up while compiling. With "tell application x" the name
        // is known no sooner than the script runs, so the dictionary stays null.
        if (target->kind == NodeKind::Application && target->child(0)->kind == NodeKind::Text)
            dictionary = applicationTerminology(target->child(0)->text);
        // Pushed even when null, so that insideTell holds and the commands of the standard
        // terminology can be matched in the body.
        m_terms.push_back(dictionary);
        NodePtr body;
        // The form on one line takes a single statement and no "end". The statement is put in a
        // block so that the second child is a block in both forms.
        if (takeWord(u"to")) {
            NodePtr inner = statement();
            if (inner) {
                body = make(NodeKind::Block, inner->range);
                body->children.push_back(std::move(inner));
            }
        } else if (lineEnd()) {
            body = block();
            if (body && !end(QStringLiteral("tell")))
                body = nullptr;
        }
        // Reached whether or not the body was parsed, so the stack is balanced before the failure
        // is passed on.
        m_terms.pop_back();
        if (!body)
            return nullptr;
        NodePtr node = make(NodeKind::Tell, since(start));
        node->children.push_back(std::move(target));
        node->children.push_back(std::move(body));
        return node;
    }

    NodePtr ifStatement()
    {
        const SourceRange start = take().range;
        // The children are pairs of condition and body, with one more body at the end for a plain
        // "else". "if a … else if b … else …" gives five: a, its body, b, its body, and the last
        // body. An odd number therefore means that there is an "else".
        NodePtr node = make(NodeKind::If, start);
        for (;;) {
            NodePtr condition = expression();
            if (!condition)
                return nullptr;
            node->children.push_back(std::move(condition));
            // "then" may be left out when the line ends after the condition, but is required
            // before a statement on the same line.
            const bool then = takeWord(u"then");
            if (peek().kind != TokenKind::EndOfLine && peek().kind != TokenKind::EndOfScript) {
                if (!then)
                    return expected(QStringLiteral("“then”"));
                // One line: "if … then statement".
                if (node->children.size() > 1)
                    return expected(QStringLiteral("end of line"));
                // The form on one line ends with its statement and takes neither "else" nor "end
                // if". It is allowed for the first condition only: in an "else if" there are
                // already 3 children, and the test above refuses it.
                NodePtr inner = statement();
                if (!inner)
                    return nullptr;
                NodePtr body = make(NodeKind::Block, inner->range);
                body->children.push_back(std::move(inner));
                node->children.push_back(std::move(body));
                node->range = since(start);
                return node;
            }
            skipLineEnds();
            NodePtr body = block();
            if (!body)
                return nullptr;
            node->children.push_back(std::move(body));
            if (!takeWord(u"else"))
                break;
            if (takeWord(u"if"))
                continue;
            if (!lineEnd())
                return nullptr;
            // A second "else" would stop this block too, and end below then reports it.
            NodePtr otherwise = block();
            if (!otherwise)
                return nullptr;
            node->children.push_back(std::move(otherwise));
            break;
        }
        if (!end(QStringLiteral("if")))
            return nullptr;
        node->range = since(start);
        return node;
    }

    NodePtr returnStatement()
    {
        const SourceRange start = take().range;
        NodePtr node = make(NodeKind::Return, start);
        if (canStartExpression(peek())) {
            NodePtr value = expression();
            if (!value)
                return nullptr;
            node->children.push_back(std::move(value));
        } else {
            // The absent value is kept as a null child, so child 0 exists for every Return node.
            node->children.push_back(nullptr);
        }
        node->range = since(start);
        return node;
    }

    NodePtr errorStatement()
    {
        const SourceRange start = take().range;
        NodePtr node = make(NodeKind::Error, start);
        NodePtr message;
        // "number" is not reserved and could begin an expression as a variable, so it has to be
        // ruled out here. Otherwise "error number 5" would read it as the message.
        if (canStartExpression(peek()) && !peek().isWord(u"number")) {
            message = expression();
            if (!message)
                return nullptr;
        }
        NodePtr number;
        if (takeWord(u"number")) {
            number = expression();
            if (!number)
                return nullptr;
        }
        // Both children are added even when null, which fixes their places: "error number 5" has
        // null and 5, and a bare "error" has two nulls.
        node->children.push_back(std::move(message));
        node->children.push_back(std::move(number));
        node->range = since(start);
        return node;
    }

    NodePtr globalStatement()
    {
        const SourceRange start = take().range;
        NodePtr node = make(NodeKind::Global, start);
        for (;;) {
            QString variable;
            if (!name(variable, QStringLiteral("variable name")))
                return nullptr;
            // The names are kept in labels in the order written, not as child nodes.
            node->labels.append(variable);
            if (!peek().isSymbol(u","))
                break;
            take();
        }
        node->range = since(start);
        return node;
    }

    // ---- Expressions, loosest binding first ----

    bool canStartExpression(const Token &token) const
    {
        // Looks at one token only, so true means that an expression may be tried and not that it
        // will parse. False lets a caller treat an optional value as absent without reporting an
        // error.
        switch (token.kind) {
        case TokenKind::Integer:
        case TokenKind::Real:
        case TokenKind::String:
        case TokenKind::Chevron:
        case TokenKind::BarredWord:
            return true;
        case TokenKind::Word:
            return !nonStarters().contains(token.text.toLower());
        case TokenKind::Symbol:
            // A sign counts as a start, so after a command that takes a direct parameter "- 1" is
            // read as that parameter and not as a subtraction from the command's result.
            return token.text == u"(" || token.text == u"{" || token.text == u"-" || token.text == u"+";
        default:
            return false;
        }
    }

    NodePtr expression()
    {
        // Parentheses, list items and arguments come back through here, so this level bounds their
        // recursion.
        Nesting nesting(*this);
        if (nesting.tooDeep())
            return nullptr;
        // "and" is the inner level and so binds tighter: "a or b and c" becomes or(a, and(b, c)).
        return logical(u"or", [this] { return logical(u"and", [this] { return negation(); }); });
    }

    template <typename Next>
    NodePtr logical(QStringView word, Next next)
    {
        const SourceRange start = peek().range;
        NodePtr left = next();
        // Groups from the left: "a and b and c" becomes and(and(a, b), c). Each of the nodes
        // starts at the first operand.
        while (left && peek().isWord(word)) {
            take();
            NodePtr right = next();
            if (!right)
                return nullptr;
            // The operator is stored as this method was given it, in lower case, and not as the
            // script wrote it.
            left = binary(word.toString(), start, std::move(left), std::move(right));
        }
        return left;
    }

    NodePtr binary(const QString &op, SourceRange start, NodePtr left, NodePtr right)
    {
        NodePtr node = make(NodeKind::Binary, since(start));
        node->text = op;
        node->children.push_back(std::move(left));
        node->children.push_back(std::move(right));
        return node;
    }

    NodePtr negation()
    {
        // Looser than the comparisons, so "not a = b" negates the result of a = b.
        if (!peek().isWord(u"not"))
            return comparison();
        // A row of "not" words recurs here without passing through expression, so it needs a level
        // of its own.
        Nesting nesting(*this);
        if (nesting.tooDeep())
            return nullptr;
        const SourceRange start = take().range;
        NodePtr operand = negation();
        return operand ? wrap(NodeKind::Not, start, std::move(operand)) : nullptr;
    }

    // The comparison at the tokens ahead, taken; empty when there is none.
    QString comparisonOperator()
    {
        const Token &token = peek();
        if (token.kind == TokenKind::Symbol) {
            static const QStringList symbols = {QStringLiteral("="), QStringLiteral("≠"), QStringLiteral("<"),
                                                QStringLiteral(">"), QStringLiteral("≤"), QStringLiteral("≥")};
            // A symbol that is no comparison, such as ")" or "&", is left in place for the rules
            // further out.
            if (symbols.contains(token.text))
                return take().text;
            return {};
        }
        const struct {
            QStringList words;
            const char16_t *op;
        } phrases[] = {
            {{QStringLiteral("is"), QStringLiteral("not"), QStringLiteral("equal"), QStringLiteral("to")}, u"≠"},
            {{QStringLiteral("is"), QStringLiteral("equal"), QStringLiteral("to")}, u"="},
            {{QStringLiteral("is"), QStringLiteral("less"), QStringLiteral("than"), QStringLiteral("or"),
              QStringLiteral("equal"), QStringLiteral("to")}, u"≤"},
            {{QStringLiteral("is"), QStringLiteral("greater"), QStringLiteral("than"), QStringLiteral("or"),
              QStringLiteral("equal"), QStringLiteral("to")}, u"≥"},
            {{QStringLiteral("is"), QStringLiteral("less"), QStringLiteral("than")}, u"<"},
            {{QStringLiteral("is"), QStringLiteral("greater"), QStringLiteral("than")}, u">"},
            {{QStringLiteral("is"), QStringLiteral("not")}, u"≠"},
            {{QStringLiteral("is")}, u"="},
            {{QStringLiteral("equals")}, u"="},
            {{QStringLiteral("does"), QStringLiteral("not"), QStringLiteral("contain")}, u"does not contain"},
            {{QStringLiteral("contains")}, u"contains"},
        };
        // The first match wins, so a phrase must stand before any shorter one that begins it. If
        // "is less than" came before "is less than or equal to", the "or" left over would be taken
        // for the logical operator. Words and symbols give the same operator text, so "is not" and
        // "≠" make equal nodes.
        for (const auto &phrase : phrases) {
            if (takeWords(phrase.words))
                return QString::fromUtf16(phrase.op);
        }
        return {};
    }

    NodePtr comparison()
    {
        const SourceRange start = peek().range;
        NodePtr left = coercion();
        while (left) {
            const QString op = comparisonOperator();
            if (op.isEmpty())
                break;
            NodePtr right = coercion();
            if (!right)
                return nullptr;
            // Groups from the left, so "a = b = c" compares the result of a = b with c.
            left = binary(op, start, std::move(left), std::move(right));
        }
        return left;
    }

    // The class after "as": its code.
    std::optional<FourCharCode> className()
    {
        const struct {
            QStringList words;
            FourCharCode code;
        } classes[] = {
            {{QStringLiteral("Unicode"), QStringLiteral("text")}, fourCharCode("TEXT")},
            {{QStringLiteral("text")}, fourCharCode("TEXT")},
            {{QStringLiteral("string")}, fourCharCode("TEXT")},
            {{QStringLiteral("integer")}, fourCharCode("long")},
            {{QStringLiteral("real")}, fourCharCode("doub")},
            {{QStringLiteral("number")}, fourCharCode("nmbr")},
            {{QStringLiteral("boolean")}, fourCharCode("bool")},
            {{QStringLiteral("list")}, fourCharCode("list")},
            {{QStringLiteral("record")}, fourCharCode("reco")},
            {{QStringLiteral("alias")}, fourCharCode("alis")},
            {{QStringLiteral("POSIX"), QStringLiteral("file")}, fourCharCode("furl")},
            {{QStringLiteral("file")}, fourCharCode("file")},
        };
        // Several spellings share one code: "text", "string" and "Unicode text" all give TEXT.
        for (const auto &entry : classes) {
            if (takeWords(entry.words))
                return entry.code;
        }
        if (peek().kind == TokenKind::Chevron && peek().text.startsWith(QLatin1String("class "))) {
            // "class " is 6 characters, so "class furl" leaves "furl". Anything but four
            // characters there falls through to the error, with the token not yet taken.
            if (const std::optional<FourCharCode> code = codeOf(QStringView(peek().text).mid(6))) {
                take();
                return code;
            }
        }
        expected(QStringLiteral("class name"));
        return std::nullopt;
    }

    NodePtr coercion()
    {
        const SourceRange start = peek().range;
        NodePtr left = concatenation();
        // Looser than "&" and arithmetic, so "a & b as text" converts the joined value. Repeated
        // use works from the left: "x as text as integer" converts to text first and then to
        // integer.
        while (left && peek().isWord(u"as")) {
            take();
            const std::optional<FourCharCode> code = className();
            if (!code)
                return nullptr;
            left = wrap(NodeKind::Coercion, start, std::move(left));
            // The class is kept as a code on the node, and the only child is the value to convert.
            left->code = *code;
        }
        return left;
    }

    NodePtr concatenation()
    {
        const SourceRange start = peek().range;
        NodePtr left = additive();
        // Looser than "+" and "-", so "1 + 2 & 3" joins the sum 3 with 3.
        while (left && peek().isSymbol(u"&")) {
            take();
            NodePtr right = additive();
            if (!right)
                return nullptr;
            left = binary(QStringLiteral("&"), start, std::move(left), std::move(right));
        }
        return left;
    }

    NodePtr additive()
    {
        const SourceRange start = peek().range;
        NodePtr left = multiplicative();
        // Grouping from the left matters for subtraction: 10 - 3 - 2 is (10 - 3) - 2 = 5, not 10 -
        // 1 = 9.
        while (left && (peek().isSymbol(u"+") || peek().isSymbol(u"-"))) {
            const QString op = take().text;
            NodePtr right = multiplicative();
            if (!right)
                return nullptr;
            left = binary(op, start, std::move(left), std::move(right));
        }
        return left;
    }

    NodePtr multiplicative()
    {
        const SourceRange start = peek().range;
        NodePtr left = operand();
        // The four operators have equal strength and group from the left, so "7 div 2 * 3" is (7
        // div 2) * 3. The words are lowered so that the node's text does not depend on how the
        // script wrote them.
        while (left) {
            QString op;
            if (peek().isSymbol(u"*") || peek().isSymbol(u"/"))
                op = take().text;
            else if (peek().isWord(u"div") || peek().isWord(u"mod"))
                op = take().text.toLower();
            else
                break;
            NodePtr right = operand();
            if (!right)
                return nullptr;
            left = binary(op, start, std::move(left), std::move(right));
        }
        return left;
    }

    // A unary minus or a primary: what "of", "alias", "POSIX file" and the
    // like take as their operand.
    NodePtr operand()
    {
        // Signs and chains of "of" recur through here without passing through expression, so each
        // takes a level.
        Nesting nesting(*this);
        if (nesting.tooDeep())
            return nullptr;
        // The sign belongs to the operand alone, so "-2 * 3" is (-2) * 3. A plus sign, below,
        // leaves no node.
        if (peek().isSymbol(u"-")) {
            const SourceRange start = take().range;
            NodePtr inner = operand();
            return inner ? wrap(NodeKind::Negate, start, std::move(inner)) : nullptr;
        }
        if (peek().isSymbol(u"+")) {
            take();
            return operand();
        }
        return primary();
    }

    // An operand after a phrase such as "POSIX file".
    NodePtr prefixed(NodeKind kind, SourceRange start)
    {
        // Takes one operand and not a whole expression, so POSIX file "/a" & "b" joins "b" to the
        // file reference and does not extend the path. The start is that of the phrase, which the
        // range then includes.
        NodePtr inner = operand();
        return inner ? wrap(kind, start, std::move(inner)) : nullptr;
    }

    NodePtr ofOperand(NodeKind kind, SourceRange start)
    {
        if (!takeWord(u"of"))
            return expected(QStringLiteral("“of”"));
        return prefixed(kind, start);
    }

    // The longest term of the list that the words ahead spell.
    const ClassTerm *matchTerm(const std::vector<ClassTerm> *terms) const
    {
        const ClassTerm *best = nullptr;
        if (!terms)
            return nullptr;
        // Does not move the cursor: the caller adds the number of words once it decides to use the
        // term. Of two terms with the same number of words the earlier one stays.
        for (const ClassTerm &term : *terms) {
            if (peekWords(term.words) && (!best || term.words.size() > best->words.size()))
                best = &term;
        }
        return best;
    }

    const CommandTerm *matchCommand() const
    {
        // Outside a tell no dictionary command is matched, not even one of the standard
        // terminology.
        if (!insideTell())
            return nullptr;
        const CommandTerm *best = nullptr;
        // The application's dictionary is searched first, and only a longer term replaces a match.
        // At equal length its command wins over the standard one; a longer standard phrase wins
        // over a shorter one of the application.
        for (const Terminology *dictionary : {terms(), &standardTerminology()}) {
            if (!dictionary)
                continue;
            for (const CommandTerm &term : dictionary->commands) {
                if (peekWords(term.words) && (!best || term.words.size() > best->words.size()))
                    best = &term;
            }
        }
        return best;
    }

    NodePtr primary()
    {
        // The article is dropped when something that can start an expression follows. Otherwise it
        // stays and is reported as a reserved word out of place.
        if (peek().isWord(u"the") && canStartExpression(peek(1)))
            take();
        const Token &token = peek();
        const SourceRange start = token.range;
        switch (token.kind) {
        case TokenKind::Integer: {
            NodePtr node = make(NodeKind::Integer, start);
            node->integer = take().integer;
            return node;
        }
        case TokenKind::Real: {
            NodePtr node = make(NodeKind::Real, start);
            node->real = take().real;
            return node;
        }
        case TokenKind::String: {
            NodePtr node = make(NodeKind::Text, start);
            node->text = take().text;
            return node;
        }
        case TokenKind::Chevron:
            return rawEvent();
        case TokenKind::BarredWord:
            return variableOrCall();
        case TokenKind::Symbol:
            if (token.text == u"(") {
                take();
                NodePtr inner = expression();
                if (!inner)
                    return nullptr;
                if (!peek().isSymbol(u")"))
                    return expected(QStringLiteral("“)”"));
                // Parentheses leave no node of their own: they have done their work by the
                // grouping, and the range is that of what is inside.
                take();
                return inner;
            }
            if (token.text == u"{")
                return listOrRecord();
            return expected(QStringLiteral("expression"));
        case TokenKind::Word:
            return word();
        default:
            return expected(QStringLiteral("expression"));
        }
    }

    NodePtr word()
    {
        // The order of the tests below decides what a word means: the language's fixed phrases,
        // then commands, then the application's elements and properties, and names last. A phrase
        // moved after the names would be read as a variable.
        const SourceRange start = peek().range;
        if (peek().isWord(u"true") || peek().isWord(u"false")) {
            NodePtr node = make(NodeKind::Boolean, start);
            node->integer = take().isWord(u"true") ? 1 : 0;
            return node;
        }
        // Both words are needed. "missing" alone is not reserved and goes on to be a name, as do
        // "POSIX", "quoted" and "do" without the rest of their phrases.
        if (takeWords({QStringLiteral("missing"), QStringLiteral("value")}))
            return make(NodeKind::MissingValue, since(start));
        if (peek().isWord(u"application") || peek().isWord(u"app")) {
            take();
            const bool byIdentifier = takeWord(u"id");
            NodePtr node = prefixed(NodeKind::Application, start);
            // 1 marks that the operand is an identifier, as in "application id", and 0 that it is
            // a name.
            if (node)
                node->integer = byIdentifier ? 1 : 0;
            return node;
        }
        if (takeWords({QStringLiteral("POSIX"), QStringLiteral("file")}))
            return prefixed(NodeKind::PosixFile, start);
        if (takeWords({QStringLiteral("POSIX"), QStringLiteral("path")}))
            return ofOperand(NodeKind::PosixPath, start);
        if (takeWords({QStringLiteral("quoted"), QStringLiteral("form")}))
            return ofOperand(NodeKind::QuotedForm, start);
        if (takeWord(u"file"))
            return prefixed(NodeKind::HfsFile, start);
        if (takeWord(u"alias"))
            return prefixed(NodeKind::Alias, start);
        if (takeWords({QStringLiteral("do"), QStringLiteral("shell"), QStringLiteral("script")}))
            return shellScript(start);
        // Both words make the same kind of node, with the index as child 0 and the container as
        // child 1. The index is an operand, so a sign is accepted, as in "item -1 of x".
        if (takeWord(u"item") || takeWord(u"character")) {
            NodePtr index = operand();
            if (!index)
                return nullptr;
            if (!takeWord(u"of"))
                return expected(QStringLiteral("“of”"));
            NodePtr container = operand();
            if (!container)
                return nullptr;
            NodePtr node = make(NodeKind::Item, since(start));
            node->children.push_back(std::move(index));
            node->children.push_back(std::move(container));
            return node;
        }
        if (takeWord(u"count")) {
            takeWord(u"of");
            return prefixed(NodeKind::Count, start);
        }
        // Looked for as a pair because "length" alone is left free as a name. The result is the
        // same node as for "count".
        if (peekWords({QStringLiteral("length"), QStringLiteral("of")})) {
            m_at += 2;
            return prefixed(NodeKind::Count, start);
        }
        if (takeWord(u"get")) {
            NodePtr inner = expression();
            return inner ? wrap(NodeKind::Get, start, std::move(inner)) : nullptr;
        }
        // Goes straight to the call, past the dictionary tests below. Inside a tell this reaches
        // the script's own handler even if its name is also a command of the application.
        if (takeWord(u"my")) {
            if (!(peek().kind == TokenKind::Word || peek().kind == TokenKind::BarredWord) || !peek(1).isSymbol(u"("))
                return expected(QStringLiteral("handler name"));
            return variableOrCall();
        }
        // Stands before the tests for terms and names, so a command's first word is not taken for
        // a variable. The fixed phrases above cannot be replaced by a dictionary.
        if (const CommandTerm *command = matchCommand())
            return commandCall(*command);
        if (takeWord(u"log")) {
            NodePtr value = expression();
            return value ? wrap(NodeKind::Log, start, std::move(value)) : nullptr;
        }
        // "every window", "windows": all elements of a class; "front
        // window": the first.
        const std::vector<ClassTerm> *elements = terms() ? &terms()->elements : nullptr;
        if (peek().isWord(u"every") || peek().isWord(u"front")) {
            const bool front = take().isWord(u"front");
            if (const ClassTerm *element = matchTerm(elements)) {
                m_at += size_t(element->words.size());
                NodePtr node = make(NodeKind::Element, since(start));
                node->code = element->code;
                // "front window" becomes the element with index 1. "every window" has no child,
                // which is what marks all elements, as for the plural below.
                if (front) {
                    NodePtr first = make(NodeKind::Integer, start);
                    first->integer = 1;
                    node->children.push_back(std::move(first));
                }
                return node;
            }
            // No element follows, so the word is put back and can still be part of another term or
            // a plain name. Neither "every" nor "front" is reserved.
            --m_at;
        }
        if (const ClassTerm *plural = matchTerm(terms() ? &terms()->plurals : nullptr)) {
            m_at += size_t(plural->words.size());
            NodePtr node = make(NodeKind::Element, since(start));
            node->code = plural->code;
            return node;
        }
        // Inside a tell where both terms exist, "name of window 1" takes the property here, then
        // "of", and operand comes back to this method for the element with its index 1.
        if (const ClassTerm *property = matchTerm(terms() ? &terms()->properties : nullptr)) {
            m_at += size_t(property->words.size());
            NodePtr node = make(NodeKind::Property, since(start));
            node->code = property->code;
            if (takeWord(u"of")) {
                NodePtr container = operand();
                if (!container)
                    return nullptr;
                node->children.push_back(std::move(container));
                node->range = since(start);
            }
            return node;
        }
        if (const ClassTerm *element = matchTerm(terms() ? &terms()->elements : nullptr)) {
            m_at += size_t(element->words.size());
            // The operand after the class is the index or name that picks the element, and it is
            // required: the class word alone is an error.
            NodePtr node = prefixed(NodeKind::Element, start);
            if (node)
                node->code = element->code;
            return node;
        }
        // A reserved word that none of the rules above has used cannot be a name, so the error is
        // reported here instead of making a variable of it.
        if (isReserved(peek()))
            return expected(QStringLiteral("expression"));
        return variableOrCall();
    }

    NodePtr variableOrCall()
    {
        // The caller has made sure that this is a plain or barred word. The tokens carry no
        // spacing, so "f (1)" is a call just as "f(1)" is.
        const Token &token = take();
        if (peek().isSymbol(u"(")) {
            NodePtr node = make(NodeKind::HandlerCall, token.range);
            node->text = token.text;
            take();
            if (!peek().isSymbol(u")")) {
                for (;;) {
                    NodePtr argument = expression();
                    if (!argument)
                        return nullptr;
                    node->children.push_back(std::move(argument));
                    if (!peek().isSymbol(u","))
                        break;
                    take();
                }
            }
            if (!peek().isSymbol(u")"))
                return expected(QStringLiteral("“,” or “)”"));
            take();
            node->range = since(token.range);
            return node;
        }
        if (peek().isWord(u"of") && token.kind == TokenKind::Word) {
            take();
            // The container is itself an operand, so chains nest to the right: "a of b of c" is
            // the label a of the label b of the variable c.
            NodePtr container = operand();
            if (!container)
                return nullptr;
            NodePtr node = make(NodeKind::LabelOf, since(token.range));
            node->text = token.text;
            node->children.push_back(std::move(container));
            return node;
        }
        NodePtr node = make(NodeKind::Variable, token.range);
        node->text = token.text;
        return node;
    }

    NodePtr listOrRecord()
    {
        // A level beside those of expression and operand, so each nested pair of braces costs
        // three.
        Nesting nesting(*this);
        if (nesting.tooDeep())
            return nullptr;
        const SourceRange start = take().range;
        NodePtr node = make(NodeKind::List, start);
        // "{}" is an empty list: with no label in it, nothing would mark it as a record.
        if (peek().isSymbol(u"}")) {
            take();
            node->range = since(start);
            return node;
        }
        // The first item decides for all: after it either every item needs a label or none may
        // have one. The colon settles that the word is a label, so reserved words are accepted
        // there.
        const bool record = (peek().kind == TokenKind::Word || peek().kind == TokenKind::BarredWord) && peek(1).isSymbol(u":");
        if (record)
            node->kind = NodeKind::Record;
        for (;;) {
            if (record) {
                if (!((peek().kind == TokenKind::Word || peek().kind == TokenKind::BarredWord) && peek(1).isSymbol(u":")))
                    return expected(QStringLiteral("label"));
                // The label and its value are added in the same round, so labels and children of a
                // record have the same length and order.
                node->labels.append(take().text);
                take();
            }
            NodePtr item = expression();
            if (!item)
                return nullptr;
            node->children.push_back(std::move(item));
            // A comma promises another item, so "{1, }" fails in expression at the brace.
            if (peek().isSymbol(u",")) {
                take();
                continue;
            }
            if (peek().isSymbol(u"}"))
                break;
            return expected(QStringLiteral("“,” or “}”"));
        }
        take();
        node->range = since(start);
        return node;
    }

    NodePtr commandCall(const CommandTerm &command)
    {
        const SourceRange start = peek().range;
        m_at += size_t(command.words.size());
        NodePtr node = make(NodeKind::Command, start);
        // Joined from the dictionary's words, so the text does not show how the script wrote the
        // command.
        node->text = command.words.join(u' ');
        node->eventClass = command.eventClass;
        node->eventID = command.eventID;
        const auto isParameterWord = [&](const Token &token) {
            for (const NamedParameterTerm &parameter : command.parameters) {
                if (token.isWord(parameter.word))
                    return true;
            }
            return false;
        };
        NodePtr direct;
        // The word of a named parameter is usually not reserved and could pass for a variable, so
        // it is tested for before a direct parameter is tried.
        if (command.takesDirectParameter && canStartExpression(peek()) && !isParameterWord(peek())) {
            direct = expression();
            if (!direct)
                return nullptr;
        }
        // Added even when null, so that child 0 is the direct parameter and the named values begin
        // at child 1, in the order of their keywords.
        node->children.push_back(std::move(direct));
        while (isParameterWord(peek())) {
            const Token &word = take();
            for (const NamedParameterTerm &parameter : command.parameters) {
                if (word.isWord(parameter.word))
                    node->keywords.push_back(parameter.keyword);
            }
            NodePtr value = expression();
            if (!value)
                return nullptr;
            node->children.push_back(std::move(value));
        }
        node->range = since(start);
        return node;
    }

    // «event CCCCIIII» [direct parameter] [«class KKKK» value]...
    NodePtr rawEvent()
    {
        const Token &token = peek();
        const SourceRange start = token.range;
        const QStringView text(token.text);
        // "event " is 6 characters and the two codes are 4 each, which makes 14. "event testecho"
        // gives the class "test" from position 6 and the ID "echo" from position 10.
        const std::optional<FourCharCode> eventClass =
            text.startsWith(u"event ") && text.size() == 14 ? codeOf(text.mid(6, 4)) : std::nullopt;
        const std::optional<FourCharCode> eventID = eventClass ? codeOf(text.mid(10, 4)) : std::nullopt;
        // The ID is only looked for when the class was read, so this one test covers both. A
        // «class …» that stands where a value is expected fails here too.
        if (!eventID)
            return expected(QStringLiteral("expression"));
        take();
        NodePtr node = make(NodeKind::Command, start);
        node->text = u'«' + token.text + u'»';
        node->eventClass = *eventClass;
        node->eventID = *eventID;
        const auto isKeyword = [](const Token &t) {
            return t.kind == TokenKind::Chevron && t.text.startsWith(QLatin1String("class "));
        };
        NodePtr direct;
        // A chevron can start an expression, so one that names a parameter has to be ruled out
        // first. Another «event …» is accepted and becomes the direct parameter.
        if (canStartExpression(peek()) && !isKeyword(peek())) {
            direct = expression();
            if (!direct)
                return nullptr;
        }
        node->children.push_back(std::move(direct));
        while (isKeyword(peek())) {
            // Read before the token is taken, so that a code of the wrong length is reported at
            // the chevron itself.
            const std::optional<FourCharCode> keyword = codeOf(QStringView(peek().text).mid(6));
            if (!keyword)
                return expected(QStringLiteral("parameter name"));
            take();
            NodePtr value = expression();
            if (!value)
                return nullptr;
            // Added together with its value, so keyword i belongs to child i + 1. One parameter
            // gives one keyword and two children.
            node->keywords.push_back(*keyword);
            node->children.push_back(std::move(value));
        }
        node->range = since(start);
        return node;
    }

    NodePtr shellScript(SourceRange start)
    {
        // A whole expression and not an operand, so in do shell script "ls " & x the joined text
        // is the command. It ends before "with", which is no operator.
        NodePtr command = expression();
        if (!command)
            return nullptr;
        NodePtr node = make(NodeKind::ShellScript, start);
        node->children.push_back(std::move(command));
        // with|without administrator privileges [and|, altering line endings] ...
        while (peek().isWord(u"with") || peek().isWord(u"without")) {
            // Holds for all the phrases joined after it, until the next "with" or "without". If
            // the privileges are named twice, the later clause decides.
            const bool with = take().isWord(u"with");
            for (;;) {
                if (takeWords({QStringLiteral("administrator"), QStringLiteral("privileges")}))
                    node->integer = with ? 1 : 0;
                else if (!takeWords({QStringLiteral("altering"), QStringLiteral("line"), QStringLiteral("endings")}))
                    return expected(QStringLiteral("“administrator privileges”"));
                // The comma is taken inside the condition, so "and" and "," both lead to another
                // phrase, which is then required.
                if (!takeWord(u"and") && !(peek().isSymbol(u",") && (take(), true)))
                    break;
            }
        }
        // Tested after the clauses so that the message can give the reason. Without it the caller
        // would only report that it expected the end of the line.
        if (peekWords({QStringLiteral("user"), QStringLiteral("name")}) || peek().isWord(u"password"))
            return fail(peek().range, QStringLiteral("A user name or password can’t be given to do shell script: "
                                                     "the system’s authentication agent asks for them."));
        node->range = since(start);
        return node;
    }

    // Not changed after construction, which keeps the references from peek and take valid during
    // the whole parse.
    std::vector<Token> m_tokens;
    // The index of the next token to take. It may be past the end of the list, so read tokens
    // through peek or take and not by this index.
    size_t m_at = 0;
    ScriptError *m_error;
    // Set by the first failure, after which fail writes nothing more.
    bool m_failed = false;
    int m_depth = 0;
    int m_loops = 0; // repeat blocks around the statement being compiled
    // An entry is null when the tell's target has no dictionary. The dictionaries are not owned
    // here.
    std::vector<const Terminology *> m_terms; // one per tell being compiled
};

} // namespace

// The whole source is turned into tokens before any of it is parsed, so a bad string or number
// near the end is reported ahead of a grammar error near the start. When the result is empty, the
// error has been filled in by whichever step failed, if one was given.
std::optional<CompiledScript> compileScript(const QString &source, ScriptError *error)
{
    std::optional<std::vector<Token>> tokens = tokenize(source, error);
    if (!tokens)
        return std::nullopt;
    return Parser(std::move(*tokens), error).run();
}

} // namespace platform::applescript
