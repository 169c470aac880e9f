#pragma once
// A compiled script: a tree of nodes, each with its place in the source.
// One node type with a kind keeps the tree small and the interpreter one
// switch; what each kind holds is said beside it.

#include "platform/applescript/ScriptError.h"
#include "platform/foundation/MacTypes.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace platform::applescript {

enum class NodeKind {
    // Values. children as noted; text, integer, real and codes as noted.
    Integer,        // integer
    Real,           // real
    Text,           // text
    Boolean,        // integer 0 or 1
    MissingValue,
    List,           // children: the items
    Record,         // labels[i] names children[i]
    Variable,       // text: the name as written
    Application,    // children[0]: the name (or the bundle identifier when integer is 1)
    PosixFile,      // children[0]: a POSIX path
    HfsFile,        // children[0]: an HFS path ("file …")
    Alias,          // children[0]: an HFS path, a file or an alias
    Coercion,       // children[0] as code (a class: "TEXT", "alis", "long", ...)
    PosixPath,      // POSIX path of children[0]
    QuotedForm,     // quoted form of children[0]
    Binary,         // text: the operator ("&", "+", "=", "≠", "<", "contains", "and", ...); children[0], children[1]
    Negate,         // - children[0]
    Not,            // not children[0]
    Item,           // item children[0] of children[1]
    Count,          // count of children[0]
    LabelOf,        // text: a label; of children[0] (a record's entry)
    Property,       // code: the property; children[0], when present, is its container
    Element,        // code: the class; children[0]: the name (text) or index (integer), none for every element
    Command,        // eventClass/eventID; text: the command's name; children[0] direct parameter or null;
                    // keywords[i] names children[i + 1]
    ShellScript,    // children[0]: the command; integer 1: with administrator privileges
    HandlerCall,    // text: the name; children: the arguments
    Get,            // children[0]
    Log,            // children[0]: written to the standard error
    // Statements.
    Set,            // children[0]: the target (Variable or Property); children[1]: the value
    Tell,           // children[0]: the target; children[1]: a Block
    If,             // children: condition, Block, [condition, Block]..., [Block for else]
    Return,         // children[0] or null
    Error,          // children[0] message or null; children[1] number or null
    Global,         // labels: the names
    Repeat,         // integer: the RepeatForm; children as the form says, the Block last
    ExitRepeat,     // leaves the innermost repeat
    Block,          // children: the statements
};

// The forms of repeat, and what a Repeat node's children are for each.
enum class RepeatForm {
    Forever, // Block
    Times,   // the count, Block
    While,   // the condition, Block
    Until,   // the condition, Block
    Range,   // text: the variable; from, to, by or null, Block
    Each,    // text: the variable; the list, Block
};

struct Node {
    NodeKind kind = NodeKind::Block;
    SourceRange range;
    QString text;
    qint32 integer = 0;
    double real = 0;
    FourCharCode code = 0;
    AEEventClass eventClass = 0;
    AEEventID eventID = 0;
    std::vector<std::unique_ptr<Node>> children; // a null child marks an optional part left out
    QStringList labels;
    std::vector<FourCharCode> keywords;

    Node() = default;
    Node(const Node &) = delete;
    Node &operator=(const Node &) = delete;
    // A long chain of operators ("a" & "b" & …) is a tree as deep as the
    // chain is long, which the parser builds in a loop: take it apart the
    // same way, without recursion.
    ~Node()
    {
        std::vector<std::unique_ptr<Node>> pending;
        for (std::unique_ptr<Node> &child : children)
            pending.push_back(std::move(child));
        while (!pending.empty()) {
            std::unique_ptr<Node> node = std::move(pending.back());
            pending.pop_back();
            if (!node)
                continue;
            for (std::unique_ptr<Node> &child : node->children)
                pending.push_back(std::move(child));
        }
    }

    const Node *child(size_t index) const { return index < children.size() ? children[index].get() : nullptr; }
};

struct Handler {
    QString name;          // as written
    QStringList parameters;
    std::shared_ptr<const Node> body; // a Block
    SourceRange range;
};

struct CompiledScript {
    std::unique_ptr<Node> body;        // the top-level statements, a Block
    QHash<QString, Handler> handlers;  // by name in lower case
};

// Names are compared without regard to case, as the language does.
inline QString nameKey(const QString &name)
{
    return name.toCaseFolded();
}

} // namespace platform::applescript
