#pragma once
// The values a script works with, their coercions ("as text", "as alias"),
// their text forms and their descriptors. Values are immutable; lists and
// records share their items, so copying a value is cheap.

#include "platform/applescript/ScriptError.h"
#include "platform/appleevents/AEDesc.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace platform::applescript {

struct Value;
using ValueList = std::vector<Value>;
using RecordEntries = std::vector<std::pair<QString, Value>>;

// The largest text (UTF-16 units) and list a script may build; beyond them
// it fails with "Out of memory." rather than take the machine's memory.
constexpr qsizetype kMaxTextLength = 1 << 26;
constexpr qsizetype kMaxListLength = 1 << 22;
// Messages quote a value at most this long.
constexpr qsizetype kMaxQuotedLength = 1000;

struct Value {
    enum class Kind {
        Nothing,      // a statement without a result
        Missing,      // missing value
        Integer,
        Real,
        Boolean,
        Text,
        List,
        Record,
        File,         // a file URL ("furl"): text holds the POSIX path, a folder's may end in '/'
        Alias,        // bytes hold the Alias Manager's data, text the path it had when made
        Application,  // text holds the name, or the bundle identifier when byIdentifier
        Reference,    // an object specifier of an application: descriptor, text its application
        Descriptor,   // any other descriptor an application answered with
    };

    Kind kind = Kind::Nothing;
    qint32 integer = 0;
    double real = 0;
    bool boolean = false;
    bool byIdentifier = false;
    QString text;
    QByteArray bytes;
    std::shared_ptr<const ValueList> items;
    std::shared_ptr<const RecordEntries> entries;
    std::shared_ptr<const AEDesc> descriptor;

    static Value nothing() { return {}; }
    static Value missing();
    static Value fromInteger(qint32 value);
    static Value fromReal(double value);
    static Value fromBoolean(bool value);
    static Value fromText(QString value);
    static Value fromList(ValueList values);
    static Value fromRecord(RecordEntries entries);
    static Value fromFile(QString posixPath);
    static Value fromApplication(QString nameOrIdentifier, bool byIdentifier);
    static Value fromReference(AEDesc specifier, QString application);
    static Value fromDescriptor(AEDesc descriptor);

    bool isNumber() const { return kind == Kind::Integer || kind == Kind::Real; }
    double number() const { return kind == Kind::Integer ? double(integer) : real; }
};

// A number as an integer when it is whole and fits, else as a real.
Value numberValue(double value);

// The alias of the item at a POSIX path; fnfErr's "File … wasn’t found."
// (with the item's HFS path) when there is none.
std::optional<Value> aliasOfPath(const QString &posixPath, ScriptError *error);
// Where the alias's item is now (the alias follows a moved item); nothing
// when it is gone.
std::optional<QString> pathOfAlias(const Value &alias);

// The POSIX path of a file or an alias (a folder's ends in '/'), nothing for
// other values or a gone alias.
std::optional<QString> posixPathOfItem(const Value &item);

// The item's HFS text form ("Macintosh HD:Users:me:"); a folder ends in ':'.
QString hfsTextOfFile(const QString &posixPath);

// The value as the language writes it: "a\"b", {1, 2}, {name:"x"},
// file "Macintosh HD:x", alias "Macintosh HD:y:", application "Finder".
// A form longer than atMost is cut there and ends in "…"; writing it takes
// time in proportion to what is written, not to the value.
QString sourceText(const Value &value, qsizetype atMost = kMaxTextLength);

// The value as a command line shows it: text without quotes, items joined
// by ", ", labels as "name:x", "file Macintosh HD:x"; cut as sourceText is.
QString displayText(const Value &value, qsizetype atMost = kMaxTextLength);

// A real as the language writes it: "2.5", "3.0", "1.0E+4", "1.0E-5".
QString realText(double value);

// "as CLASS": the codes are the parser's ("TEXT", "long", "doub", "nmbr",
// "bool", "list", "reco", "alis", "furl"). -1700 "Can’t make … into type …."
// when the value has no such form; -43 when an alias names no item.
std::optional<Value> coerce(const Value &value, FourCharCode toClass, ScriptError *error);

// The name of a class for messages ("text", "integer", "alias", ...).
QString className(FourCharCode code);

// Equality as "=" sees it: text without regard to case, numbers by value.
bool valuesEqual(const Value &a, const Value &b);

// The value's descriptor, as a script's result or an event's parameter.
// itemsAsFileURLs: files and aliases travel as "furl", as the desktop's
// applications take items.
enum class ItemForm { AsTheyAre, FileURLs };
AEDesc descriptorOf(const Value &value, ItemForm form = ItemForm::AsTheyAre);

// The largest descriptor made of a value, as a script's result or an
// event's parameter: two of the largest texts. A list may hold one text
// many times over, and its descriptor would copy it each time.
constexpr qsizetype kMaxDescriptorSize = 2 * kMaxTextLength * qsizetype(sizeof(char16_t));

// The bytes the value's descriptor takes, counted no further than just past
// atMost (so more than atMost means larger).
qsizetype descriptorSize(const Value &value, ItemForm form, qsizetype atMost);

// descriptorOf when the descriptor takes at most kMaxDescriptorSize bytes,
// else -108 "Out of memory.".
std::optional<AEDesc> boundedDescriptorOf(const Value &value, ItemForm form, ScriptError *error);

// The value a descriptor stands for; depth-bounded like the wire form.
Value valueOf(const AEDesc &desc, const QString &application = {});

// The bytes of a "furl" descriptor of a POSIX path, and back (the
// desktop's one codec, FileURLDescriptors.h).
QByteArray fileURLData(const QString &posixPath);
std::optional<QString> pathOfFileURLData(const QByteArray &data);

} // namespace platform::applescript
