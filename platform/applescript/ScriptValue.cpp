/*
 * Moves script values to and from Apple event descriptors, and turns them into text, other classes
 * and equality answers. A value read by valueOf carries a kind tag that decides which of its
 * fields count; lists, records and descriptors sit behind shared pointers to const data that are
 * followed without a null test, so a value has to be built with the field its kind needs. Going
 * out, boundedDescriptorOf measures with descriptorSize before descriptorOf builds anything.
 * sourceText and displayText share one recursive writer with a length bound, and coerce uses it
 * both for conversions to text and for its error messages.
 */
#include "platform/applescript/ScriptValue.h"

#include "platform/applescript/HFSPaths.h"
#include "platform/appleevents/AECoercion.h"
#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/DescriptorValues.h"
#include "platform/appleevents/FileURLDescriptors.h"
#include "platform/appleevents/ScriptingRegistry.h"
#include "platform/files/AliasRecord.h"
#include "platform/files/Aliases.h"

#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace platform::applescript {

namespace {

// The key under which a record carries the labels a script made up. Its content is a flat list of
// label, value, label, value; descriptorOf writes that layout and valueOfAtDepth reads it back, so
// the two must change together.
constexpr DescType typeUserRecordFields = fourCharCode("usrf");
// Travels as the content of a typeType descriptor, not as a descriptor type of its own, which is
// why valueOfAtDepth looks for it among the type codes.
constexpr DescType typeMissingValue = fourCharCode("msng");
// An application named in a script: by bundle identifier (the Mac's type
// for it) or by name (ours), UTF-8.
constexpr DescType typeApplicationBundleID = fourCharCode("bund");
constexpr DescType typeApplicationName = fourCharCode("apnm");
// Stops runaway recursion in two places: valueOfAtDepth keeps anything nested deeper as a raw
// descriptor, and specifierText writes «reference» in place of a container further down the chain.
constexpr int kMaxDescriptorDepth = 64;

// Highest byte first, one Latin-1 character for each byte, so that every code survives the trip
// into a «class xxxx» label and back through keywordOfLabel. The length is passed because the
// array has no terminating zero.
QString codeText(FourCharCode code)
{
    const char characters[] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
    return QString::fromLatin1(characters, sizeof characters);
}

// Writes a record label so that it reads as one word: "my name" becomes |my name|, "2nd" becomes
// |2nd| and an empty name becomes ||. A name that starts with « is left bare, since bars would
// hide the keyword form that keywordOfLabel looks for.
QString label(const QString &name)
{
    for (const QChar c : name) {
        if (!(c.isLetterOrNumber() || c == u'_'))
            return name.startsWith(u'«') ? name : u'|' + name + u'|';
    }
    return name.isEmpty() || name[0].isDigit() ? u'|' + name + u'|' : name;
}

// Gives the keyword inside a «class xxxx» label, or nullopt for a label of the script's own;
// descriptorOf uses the answer to choose where the entry goes. The length of 12 is seven
// characters of "«class ", four of code and the closing ».
std::optional<FourCharCode> keywordOfLabel(const QString &label)
{
    // «class xxxx» labels come from records an application answered with.
    if (label.size() != 12 || !label.startsWith(QLatin1String("«class ")) || !label.endsWith(u'»'))
        return std::nullopt;
    FourCharCode code = 0;
    for (const QChar c : QStringView(label).mid(7, 4)) {
        // A code has one byte for each character, so anything above 0xFF cannot belong to one and
        // the label counts as the script's own.
        if (c.unicode() > 0xFF)
            return std::nullopt;
        // The first character ends up in the highest byte, mirroring codeText: "pnam" gives
        // 0x706E616D.
        code = (code << 8) | c.unicode();
    }
    return code;
}

// The words of a specifier, for messages and results: "current pane",
// "pane \"Accounts\"", "information window of file \"…\"".
QString specifierText(const AEDesc &desc, int depth)
{
    if (depth > kMaxDescriptorDepth || desc.descriptorType != typeObjectSpecifier)
        return QStringLiteral("«reference»");
    const std::optional<AEDesc> form = entryOf(desc, keyAEKeyForm);
    const std::optional<AEDesc> want = entryOf(desc, keyAEDesiredClass);
    const std::optional<AEDesc> key = entryOf(desc, keyAEKeyData);
    const std::optional<AEDesc> from = entryOf(desc, keyAEContainer);
    // Reads the code under whatever type the descriptor itself claims, so a type, an enumerator or
    // another four-byte form will do. An absent or unreadable part counts as 0, which matches none
    // of the named codes below.
    const auto code = [](const std::optional<AEDesc> &d) {
        return d ? scalarOf<FourCharCode>(*d, d->descriptorType).value_or(0) : 0;
    };
    const auto propertyName = [](FourCharCode property) {
        if (property == pCurrentPane)
            return QStringLiteral("current pane");
        if (property == pInformationWindow)
            return QStringLiteral("information window");
        return QStringLiteral("«property ") + codeText(property) + u'»';
    };
    QString text;
    // In the property form the key data is itself the property's code, so the wanted class is not
    // needed. Other forms are written as class then key, the key in source form, which puts the
    // quotes around a name.
    if (form && code(form) == formPropertyID && key) {
        text = propertyName(code(key));
    } else {
        const FourCharCode wanted = code(want);
        text = wanted == cPreferencePane ? QStringLiteral("pane") : QStringLiteral("«class ") + codeText(wanted) + u'»';
        text += u' ' + (key ? sourceText(valueOf(*key)) : QString());
    }
    // A null container ends the chain and adds no "of". Another specifier is followed here, one
    // level deeper, so that depth keeps count; any other container, such as a file, is written as
    // an ordinary value.
    if (from && from->descriptorType != typeNull) {
        const Value container = from->descriptorType == typeObjectSpecifier ? Value() : valueOf(*from);
        text += QStringLiteral(" of ")
            + (from->descriptorType == typeObjectSpecifier ? specifierText(*from, depth + 1) : sourceText(container));
    }
    return text;
}

// Reads in the C locale, so "3.5" means the same whatever the user's regional settings.
// Surrounding spaces are dropped; empty text, words, infinities and NaN give nullopt, which coerce
// turns into its "Can’t make" error.
std::optional<double> numberOfText(const QString &text)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A link to a folder is an item of its own, as an alias file is: a ":" after
// its name would make its POSIX path end in "/", which names the folder it
// leads to.
bool isDirectory(const QString &path)
{
    const QFileInfo item(path);
    // A trailing "/" settles the question without the disk, so a path to a folder that does not
    // exist is still written as a folder.
    return path.endsWith(u'/') || (item.isDir() && !item.isSymLink());
}

} // namespace

Value Value::missing()
{
    Value value;
    value.kind = Kind::Missing;
    return value;
}

Value Value::fromInteger(qint32 number)
{
    Value value;
    value.kind = Kind::Integer;
    value.integer = number;
    return value;
}

Value Value::fromReal(double number)
{
    Value value;
    value.kind = Kind::Real;
    value.real = number;
    return value;
}

Value Value::fromBoolean(bool truth)
{
    Value value;
    value.kind = Kind::Boolean;
    value.boolean = truth;
    return value;
}

Value Value::fromText(QString text)
{
    Value value;
    value.kind = Kind::Text;
    value.text = std::move(text);
    return value;
}

// The items are shared and const: copying the value copies a pointer, and one list may appear many
// times inside another. Code that walks values must therefore expect far more items than memory
// use suggests.
Value Value::fromList(ValueList values)
{
    Value value;
    value.kind = Kind::List;
    value.items = std::make_shared<const ValueList>(std::move(values));
    return value;
}

Value Value::fromRecord(RecordEntries entries)
{
    Value value;
    value.kind = Kind::Record;
    value.entries = std::make_shared<const RecordEntries>(std::move(entries));
    return value;
}

// For this kind the text field holds the POSIX path; the HFS form is worked out when the value is
// written or coerced to text.
Value Value::fromFile(QString posixPath)
{
    Value value;
    value.kind = Kind::File;
    value.text = std::move(posixPath);
    return value;
}

Value Value::fromApplication(QString nameOrIdentifier, bool byIdentifier)
{
    Value value;
    value.kind = Kind::Application;
    value.text = std::move(nameOrIdentifier);
    value.byIdentifier = byIdentifier;
    return value;
}

// The text field holds the name of the application that the specifier belongs to. It may be empty,
// and then the writer leaves out the "of application" part.
Value Value::fromReference(AEDesc specifier, QString application)
{
    Value value;
    value.kind = Kind::Reference;
    value.descriptor = std::make_shared<const AEDesc>(std::move(specifier));
    value.text = std::move(application);
    return value;
}

Value Value::fromDescriptor(AEDesc descriptor)
{
    Value value;
    value.kind = Kind::Descriptor;
    value.descriptor = std::make_shared<const AEDesc>(std::move(descriptor));
    return value;
}

// Picks integer when nothing is lost by it: 3.0 becomes 3, while 3.5 and 3000000000.0 stay real,
// the latter because it exceeds 2147483647. NaN fails the first test and infinity fails the range
// test, so neither reaches the cast.
Value numberValue(double value)
{
    if (std::trunc(value) == value && value >= std::numeric_limits<qint32>::min()
        && value <= std::numeric_limits<qint32>::max())
        return Value::fromInteger(qint32(value));
    return Value::fromReal(value);
}

// Looks at the disk to learn whether the path is a folder, as that decides whether the HFS text is
// written as a folder's.
QString hfsTextOfFile(const QString &posixPath)
{
    return hfsPathOfPosixPath(posixPath, isDirectory(posixPath));
}

// Makes an alias, which needs an item that exists: the path is first turned into an FSRef, and the
// alias record and the canonical path are both made from that. Failure at any step gives the
// file-not-found error; error may be null when the caller does not want it.
std::optional<Value> aliasOfPath(const QString &posixPath, ScriptError *error)
{
    FSRef ref;
    AliasHandle handle;
    QString canonical;
    if (posixPath.isEmpty() || FSPathMakeRef(posixPath, ref) != noErr || FSNewAlias(ref, handle) != noErr
        || FSRefMakePath(ref, canonical) != noErr) {
        if (error)
            *error = ScriptError{errOSAFileNotFound,
                                 QStringLiteral("File %1 wasn’t found.").arg(hfsPathOfPosixPath(posixPath, false)), {}, {}};
        return std::nullopt;
    }
    Value value;
    value.kind = Value::Kind::Alias;
    // The record is copied out of the handle, so the value does not depend on the handle's
    // lifetime. The canonical path is kept beside it as the name to show when the record can no
    // longer be resolved.
    value.bytes = QByteArray(handle.data(), GetHandleSize(handle));
    value.text = canonical;
    return value;
}

// Resolves the stored record afresh on each call, so the answer can differ from the path in
// alias.text, and nullopt means the item could not be found. The changed flag is not used: the
// alias passed in keeps its bytes.
std::optional<QString> pathOfAlias(const Value &alias)
{
    AliasHandle handle = NewHandle(alias.bytes.size());
    if (!handle)
        return std::nullopt;
    std::memcpy(handle.data(), alias.bytes.constData(), size_t(alias.bytes.size()));
    FSRef ref;
    bool changed = false;
    QString path;
    if (FSResolveAlias(handle, ref, changed) != noErr || FSRefMakePath(ref, path) != noErr)
        return std::nullopt;
    return path;
}

// Gives a file's path as stored but resolves an alias, adding "/" when it leads to a folder so
// that later code can tell it is one without asking the disk. Other kinds give nullopt.
std::optional<QString> posixPathOfItem(const Value &item)
{
    if (item.kind == Value::Kind::File)
        return item.text;
    if (item.kind != Value::Kind::Alias)
        return std::nullopt;
    std::optional<QString> path = pathOfAlias(item);
    if (path && !path->endsWith(u'/') && QFileInfo(*path).isDir())
        *path += u'/';
    return path;
}

// Writes a real so that it cannot be mistaken for an integer: there is a decimal point in each
// form. From 0.0001 up to but not including 10000 the plain form is used, so 12 gives "12.0";
// beyond that comes the exponent form, so 12345.5 gives "1.23455E+4".
QString realText(double value)
{
    // Zero lies below the plain range and would otherwise get an exponent. Negative zero compares
    // equal to 0, so its sign is dropped here too.
    if (value == 0)
        return QStringLiteral("0.0");
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e-4 && magnitude < 1e4) {
        QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
        if (!text.contains(u'.'))
            text += QStringLiteral(".0");
        return text;
    }
    // Shortest digits in exponent form: "1e+04" becomes "1.0E+4".
    const QString exponentForm = QString::number(value, 'e', QLocale::FloatingPointShortest);
    const qsizetype e = exponentForm.indexOf(u'e');
    QString mantissa = exponentForm.left(e);
    if (!mantissa.contains(u'.'))
        mantissa += QStringLiteral(".0");
    // Going through an integer drops the padding zero and the sign of "+04"; the sign is then
    // written back by hand, so that positive exponents show their "+".
    const int exponent = exponentForm.mid(e + 1).toInt();
    return mantissa + QStringLiteral("E") + (exponent < 0 ? u'-' : u'+') + QString::number(std::abs(exponent));
}

namespace {

// A text form being written, cut short once it passes its bound: a list can
// hold one large text many times over, so its written form can be far
// larger than the memory the script holds, and writing stops there.
class TextForm
{
public:
    explicit TextForm(qsizetype atMost)
        : m_atMost(atMost)
    {
    }

    // Being full means holding one character more than the bound. That extra character is how take
    // tells a text that was cut from one that fits exactly.
    bool full() const { return m_text.size() > m_atMost; }
    void append(QStringView part)
    {
        // Lets in at most one character past the bound. With a bound of 5, "abcdefgh" is stored as
        // "abcdef", and further appends do nothing.
        if (!full())
            m_text.append(part.left(m_atMost + 1 - m_text.size()));
    }
    void append(QChar c)
    {
        if (!full())
            m_text.append(c);
    }
    // Text in double quotes, with '\\' and '"' escaped.
    void appendQuoted(QStringView text)
    {
        append(u'"');
        qsizetype from = 0;
        for (qsizetype i = 0; i < text.size() && !full(); ++i) {
            if (text[i] == u'\\' || text[i] == u'"') {
                append(text.sliced(from, i - from));
                append(u'\\');
                // The next run starts at the special character itself, not after it, so the
                // character is copied along with what follows its backslash.
                from = i;
            }
        }
        append(text.sliced(from));
        append(u'"');
    }
    QString take()
    {
        // A cut text loses the extra character and gets an ellipsis instead: "abcdef" with a bound
        // of 5 comes out as "abcde…". The buffer is moved out, so this is the last call on the
        // object.
        if (full()) {
            m_text.truncate(m_atMost);
            m_text += u'…';
        }
        return std::move(m_text);
    }

private:
    qsizetype m_atMost;
    QString m_text;
};

// Source form keeps the quotes and braces of script text, Display drops them: a list of "a" and 1
// is {"a", 1} in the first and a, 1 in the second.
enum class Form { Source, Display };

// Writes one value and recurses into lists and records with the same output, so a single bound
// covers the whole tree. A value of kind Nothing leaves no trace.
void write(TextForm &out, const Value &value, Form form)
{
    switch (value.kind) {
    case Value::Kind::Nothing:
        return;
    case Value::Kind::Missing:
        return out.append(u"missing value");
    case Value::Kind::Integer:
        return out.append(QString::number(value.integer));
    case Value::Kind::Real:
        return out.append(realText(value.real));
    case Value::Kind::Boolean:
        return out.append(value.boolean ? u"true" : u"false");
    case Value::Kind::Text:
        return form == Form::Source ? out.appendQuoted(value.text) : out.append(value.text);
    case Value::Kind::List:
        if (form == Form::Source)
            out.append(u'{');
        // Testing full on each round is what ends the walk early; without it the appends would be
        // ignored, yet every remaining item would still be visited.
        for (size_t i = 0; i < value.items->size() && !out.full(); ++i) {
            if (i > 0)
                out.append(u", ");
            write(out, (*value.items)[i], form);
        }
        if (form == Form::Source)
            out.append(u'}');
        return;
    case Value::Kind::Record:
        if (form == Form::Source)
            out.append(u'{');
        for (size_t i = 0; i < value.entries->size() && !out.full(); ++i) {
            if (i > 0)
                out.append(u", ");
            const auto &[name, item] = (*value.entries)[i];
            out.append(label(name));
            out.append(u':');
            write(out, item, form);
        }
        if (form == Form::Source)
            out.append(u'}');
        return;
    case Value::Kind::File:
    case Value::Kind::Alias: {
        out.append(value.kind == Value::Kind::File ? u"file " : u"alias ");
        // Resolving shows where the item is now. When that fails, the path stored with the alias
        // is shown, so writing a value does not fail on a lost item.
        const QString path = value.kind == Value::Kind::File ? value.text : pathOfAlias(value).value_or(value.text);
        return form == Form::Source ? out.appendQuoted(hfsTextOfFile(path)) : out.append(hfsTextOfFile(path));
    }
    case Value::Kind::Application:
        out.append(value.byIdentifier ? u"application id " : u"application ");
        return out.appendQuoted(value.text);
    case Value::Kind::Reference:
        out.append(specifierText(*value.descriptor, 0));
        // A reference read back from a descriptor no longer knows its application.
        if (!value.text.isEmpty()) {
            out.append(u" of application ");
            out.appendQuoted(value.text);
        }
        return;
    case Value::Kind::Descriptor: {
        const AEDesc &desc = *value.descriptor;
        const auto *bytes = std::get_if<QByteArray>(&desc.content);
        // The size test makes the dereference of scalarOf below it sound; a type code of any other
        // length falls through to the «data …» form.
        if (desc.descriptorType == typeType && bytes && bytes->size() == 4)
            return out.append(QStringLiteral("«class ") + codeText(*scalarOf<FourCharCode>(desc, typeType)) + u'»');
        if (desc.descriptorType == typeEnumerated && bytes && bytes->size() == 4)
            return out.append(QStringLiteral("«constant ****") + codeText(*scalarOf<FourCharCode>(desc, typeEnumerated)) + u'»');
        // Hex digits of the leading bytes, at most kMaxQuotedLength of them; content that is not
        // plain bytes shows the type code alone.
        return out.append(QStringLiteral("«data ") + codeText(desc.descriptorType)
                          + (bytes ? QString::fromLatin1(bytes->left(kMaxQuotedLength).toHex().toUpper()) : QString()) + u'»');
    }
    }
}

} // namespace

QString sourceText(const Value &value, qsizetype atMost)
{
    TextForm out(atMost);
    write(out, value, Form::Source);
    return out.take();
}

QString displayText(const Value &value, qsizetype atMost)
{
    TextForm out(atMost);
    write(out, value, Form::Display);
    return out.take();
}

// The class names used in coercion errors. File URLs and files both read as "file", and a code
// without a name here is spelled out as «class xxxx».
QString className(FourCharCode code)
{
    switch (code) {
    case fourCharCode("TEXT"): return QStringLiteral("text");
    case fourCharCode("long"): return QStringLiteral("integer");
    case fourCharCode("doub"): return QStringLiteral("real");
    case fourCharCode("nmbr"): return QStringLiteral("number");
    case fourCharCode("bool"): return QStringLiteral("boolean");
    case fourCharCode("list"): return QStringLiteral("list");
    case fourCharCode("reco"): return QStringLiteral("record");
    case fourCharCode("alis"): return QStringLiteral("alias");
    case fourCharCode("furl"):
    case fourCharCode("file"): return QStringLiteral("file");
    default: return QStringLiteral("«class ") + codeText(code) + u'»';
    }
}

// Converts a value to the class named by a four-character code. When the value already has the
// wanted kind it is generally handed back as it is; when no conversion applies, the result is
// nullopt and error, if given, says why.
std::optional<Value> coerce(const Value &value, FourCharCode toClass, ScriptError *error)
{
    // The offending value is quoted with a length bound, so a huge list does not produce a huge
    // message.
    const auto cannot = [&]() -> std::optional<Value> {
        if (error)
            *error = ScriptError{errOSACantCoerce,
                                 QStringLiteral("Can’t make %1 into type %2.").arg(sourceText(value, kMaxQuotedLength), className(toClass)),
                                 {}, {}};
        return std::nullopt;
    };
    using Kind = Value::Kind;
    // A list of one item coerces as its item does, except to list.
    if (value.kind == Kind::List && value.items->size() == 1 && toClass != fourCharCode("list")
        && toClass != fourCharCode("TEXT"))
        return coerce(value.items->front(), toClass, error);
    switch (toClass) {
    case fourCharCode("TEXT"):
        switch (value.kind) {
        case Kind::Text: return value;
        case Kind::Integer:
        case Kind::Real:
        case Kind::Boolean:
        case Kind::Missing: return Value::fromText(sourceText(value));
        case Kind::File: return Value::fromText(hfsTextOfFile(value.text));
        case Kind::Alias: {
            const std::optional<QString> path = pathOfAlias(value);
            if (!path) {
                if (error)
                    *error = ScriptError{errOSAFileNotFound,
                                         QStringLiteral("File %1 wasn’t found.").arg(hfsPathOfPosixPath(value.text, false)), {}, {}};
                return std::nullopt;
            }
            return Value::fromText(hfsTextOfFile(*path));
        }
        case Kind::List: {
            // Items run together, as with empty text item delimiters.
            QString text;
            // Each item goes through coerce again, so nested lists are flattened: {1, {"a", true}}
            // gives "1atrue". If an item fails, cannot replaces its error with one that names the
            // whole list.
            for (const Value &item : *value.items) {
                const std::optional<Value> part = coerce(item, toClass, error);
                if (!part)
                    return cannot();
                // Tested before appending, because a list that shares one long text many times
                // could otherwise grow the result without limit.
                if (text.size() + part->text.size() > kMaxTextLength)
                    return cannot();
                text += part->text;
            }
            return Value::fromText(text);
        }
        default: return cannot();
        }
    case fourCharCode("long"):
    case fourCharCode("doub"):
    case fourCharCode("nmbr"): {
        std::optional<double> number;
        if (value.isNumber())
            number = value.number();
        else if (value.kind == Kind::Text)
            number = numberOfText(value.text);
        else if (value.kind == Kind::Boolean && toClass == fourCharCode("long"))
            number = value.boolean ? 1 : 0;
        if (!number)
            return cannot();
        if (toClass == fourCharCode("doub"))
            return Value::fromReal(*number);
        // A real keeps its class here, even 3.0. A number read from text takes the narrowest fit
        // through numberValue: "3" becomes an integer and "3.5" a real.
        if (toClass == fourCharCode("nmbr"))
            return value.kind == Kind::Real ? Value::fromReal(*number) : numberValue(*number);
        // Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5
        // gives 4. The range is tested after rounding, since 2147483647.5 rounds up to a number
        // that no longer fits, and casting it would be undefined.
        const double rounded = std::nearbyint(*number);
        if (rounded < std::numeric_limits<qint32>::min() || rounded > std::numeric_limits<qint32>::max())
            return cannot();
        return Value::fromInteger(qint32(rounded));
    }
    case fourCharCode("bool"):
        if (value.kind == Kind::Boolean)
            return value;
        if (value.kind == Kind::Text && value.text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return Value::fromBoolean(true);
        if (value.kind == Kind::Text && value.text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return Value::fromBoolean(false);
        // Of the integers, just 0 and 1 have a truth value; 2 is refused, not taken as true.
        if (value.kind == Kind::Integer && (value.integer == 0 || value.integer == 1))
            return Value::fromBoolean(value.integer == 1);
        return cannot();
    case fourCharCode("list"):
        if (value.kind == Kind::List)
            return value;
        // The values are kept in order and the labels are lost.
        if (value.kind == Kind::Record) {
            ValueList items;
            for (const auto &entry : *value.entries)
                items.push_back(entry.second);
            return Value::fromList(std::move(items));
        }
        return Value::fromList({value});
    case fourCharCode("reco"):
        if (value.kind == Kind::Record)
            return value;
        return cannot();
    case fourCharCode("alis"):
        if (value.kind == Kind::Alias)
            return value;
        if (value.kind == Kind::File)
            return aliasOfPath(value.text, error);
        if (value.kind == Kind::Text)
            return aliasOfPath(posixPathOfHFSPath(value.text), error);
        return cannot();
    case fourCharCode("furl"):
    case fourCharCode("file"):
        if (value.kind == Kind::File)
            return value;
        if (value.kind == Kind::Alias) {
            // An alias has to resolve for this, because a file value holds a path alone and has no
            // record to find a moved item by.
            if (const std::optional<QString> path = posixPathOfItem(value))
                return Value::fromFile(*path);
            return cannot();
        }
        // The same text is read in two ways: as a POSIX path when the class is "furl", and as an
        // HFS path when it is "file".
        if (value.kind == Kind::Text && !value.text.isEmpty())
            return Value::fromFile(toClass == fourCharCode("furl") ? value.text : posixPathOfHFSPath(value.text));
        return cannot();
    default:
        return cannot();
    }
}

// Equality as a script sees it: 1 equals 1.0, text and application names ignore case, and file
// paths do not. Apart from numbers, values of different kinds are unequal; no coercion is tried.
bool valuesEqual(const Value &a, const Value &b)
{
    using Kind = Value::Kind;
    if (a.isNumber() && b.isNumber())
        return a.number() == b.number();
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case Kind::Nothing:
    case Kind::Missing:
        return true;
    case Kind::Boolean:
        return a.boolean == b.boolean;
    case Kind::Text:
    case Kind::Application:
        return a.text.compare(b.text, Qt::CaseInsensitive) == 0;
    case Kind::File:
        return a.text == b.text;
    case Kind::Alias:
        // Comparing bytes first avoids resolving when the records are identical. Two different
        // records can still lead to one item, which the resolved paths reveal.
        return a.bytes == b.bytes || pathOfAlias(a) == pathOfAlias(b);
    case Kind::List:
        if (a.items->size() != b.items->size())
            return false;
        for (size_t i = 0; i < a.items->size(); ++i) {
            if (!valuesEqual((*a.items)[i], (*b.items)[i]))
                return false;
        }
        return true;
    case Kind::Record:
        if (a.entries->size() != b.entries->size())
            return false;
        for (const auto &[name, item] : *a.entries) {
            // Labels are looked up by name, ignoring case, so order does not matter: {a:1, b:2}
            // equals {B:2, A:1}. The sizes were compared beforehand, as the loop walks a single
            // side.
            const auto match = std::find_if(b.entries->begin(), b.entries->end(), [&](const auto &entry) {
                return entry.first.compare(name, Qt::CaseInsensitive) == 0;
            });
            if (match == b.entries->end() || !valuesEqual(item, match->second))
                return false;
        }
        return true;
    case Kind::Reference:
    case Kind::Descriptor:
        return *a.descriptor == *b.descriptor;
    default:
        return false;
    }
}

// Relies on fileURLDesc filling the descriptor with plain bytes; std::get throws if it holds
// anything else.
QByteArray fileURLData(const QString &posixPath)
{
    return std::get<QByteArray>(fileURLDesc(posixPath).content);
}

std::optional<QString> pathOfFileURLData(const QByteArray &data)
{
    return pathOfFileURLDesc(AEDesc{typeFileURL, data});
}

// Builds the descriptor for a value, calling itself for items and passing form down so that
// aliases at any depth are sent in the same way. It sets no bound of its own on size, which is the
// job of boundedDescriptorOf.
AEDesc descriptorOf(const Value &value, ItemForm form)
{
    using Kind = Value::Kind;
    AEDesc desc;
    switch (value.kind) {
    case Kind::Nothing:
        return desc;
    case Kind::Application:
        AECreateDesc(value.byIdentifier ? typeApplicationBundleID : typeApplicationName, value.text.toUtf8(), desc);
        return desc;
    case Kind::Missing:
        return valueDesc(typeType, typeMissingValue);
    case Kind::Integer:
        return valueDesc(typeSInt32, value.integer);
    case Kind::Real:
        return valueDesc(typeIEEE64BitFloatingPoint, value.real);
    case Kind::Boolean:
        AECreateDesc(value.boolean ? typeTrue : typeFalse, {}, desc);
        return desc;
    case Kind::Text:
        AECreateDesc(typeUnicodeText, unicodeTextData(value.text), desc);
        return desc;
    case Kind::List:
        AECreateList(false, desc);
        for (const Value &item : *value.items)
            AEPutDesc(desc, 0, descriptorOf(item, form));
        return desc;
    case Kind::Record: {
        // Labels of the script's own go as one flat list of labels and
        // values; keywords an application gave come back as they were.
        AECreateList(true, desc);
        AEDesc fields;
        AECreateList(false, fields);
        for (const auto &[name, item] : *value.entries) {
            // Keywords and labels part ways here: {«class pnam»:"B", size:3} becomes a record with
            // "B" under pnam, and a field list holding "size" and 3.
            if (const std::optional<FourCharCode> keyword = keywordOfLabel(name)) {
                AEPutParamDesc(desc, *keyword, descriptorOf(item, form));
                continue;
            }
            AEDesc labelDesc;
            AECreateDesc(typeUnicodeText, unicodeTextData(name), labelDesc);
            AEPutDesc(fields, 0, labelDesc);
            AEPutDesc(fields, 0, descriptorOf(item, form));
        }
        qsizetype count = 0;
        AECountItems(fields, count);
        // The field list is put in when there is something in it, so a record of nothing but
        // keywords goes out without an extra entry.
        if (count > 0)
            AEPutParamDesc(desc, typeUserRecordFields, fields);
        return desc;
    }
    case Kind::File:
        AECreateDesc(typeFileURL, fileURLData(value.text), desc);
        return desc;
    case Kind::Alias:
        // An alias sent as a file URL is resolved to its present place, with the stored path as
        // the fallback; otherwise the alias record goes out byte for byte.
        if (form == ItemForm::FileURLs) {
            AECreateDesc(typeFileURL, fileURLData(posixPathOfItem(value).value_or(value.text)), desc);
            return desc;
        }
        AECreateDesc(typeAlias, value.bytes, desc);
        return desc;
    case Kind::Reference:
    case Kind::Descriptor:
        return *value.descriptor;
    }
    return desc;
}

// Estimates what descriptorOf would take without building it. Scalars count as overhead alone, and
// paths are counted at their longest possible form. Results above atMost are all reported as
// atMost + 1, so the figure is for comparing with the bound, not for allocating.
qsizetype descriptorSize(const Value &value, ItemForm form, qsizetype atMost)
{
    // What a descriptor itself takes beside its bytes.
    constexpr qsizetype kOverhead = qsizetype(sizeof(AEDesc));
    // A UTF-16 unit of a path is at most three bytes of UTF-8, each "%XX" in a URL.
    constexpr qsizetype kURLBytesPerUnit = 9;
    using Kind = Value::Kind;
    qsizetype size = 0;
    // Work lists stand in for recursion, so deep nesting does not use up the call stack. They hold
    // pointers into data kept alive by the value passed in, which must not change during the walk.
    std::vector<const Value *> values{&value};
    std::vector<const AEDesc *> descriptors;
    // Stopping once the bound is passed matters for lists that share items: a few nested levels
    // can stand for millions of descriptors.
    while ((!values.empty() || !descriptors.empty()) && size <= atMost) {
        if (!descriptors.empty()) {
            const AEDesc &desc = *descriptors.back();
            descriptors.pop_back();
            size += kOverhead;
            if (const auto *bytes = std::get_if<QByteArray>(&desc.content))
                size += bytes->size();
            else if (const auto *items = std::get_if<AEItems>(&desc.content))
                for (const AEDesc &item : *items)
                    descriptors.push_back(&item);
            else if (const auto *entries = std::get_if<AEEntries>(&desc.content))
                for (const AEKeyDesc &entry : *entries)
                    descriptors.push_back(&entry.descContent);
            continue;
        }
        const Value &v = *values.back();
        values.pop_back();
        size += kOverhead;
        switch (v.kind) {
        case Kind::Text:
            size += v.text.size() * qsizetype(sizeof(char16_t));
            break;
        case Kind::Application:
            size += v.text.size() * 3;
            break;
        case Kind::File:
            size += v.text.size() * kURLBytesPerUnit;
            break;
        case Kind::Alias:
            size += form == ItemForm::FileURLs ? v.text.size() * kURLBytesPerUnit : v.bytes.size();
            break;
        case Kind::List:
            for (const Value &item : *v.items) {
                values.push_back(&item);
                // Each waiting value will cost at least kOverhead, so the answer is known once
                // those alone pass the bound. Were kOverhead 40 and atMost 1000, the 26th waiting
                // value would make 1040 and end it, before the work list itself grew large.
                if (qsizetype(values.size()) * kOverhead > atMost)
                    return atMost + 1;
            }
            break;
        case Kind::Record:
            for (const auto &[name, item] : *v.entries) {
                // The label counts as a descriptor of its own, in UTF-16 at two bytes a unit, as
                // it does in the field list that descriptorOf writes.
                size += kOverhead + name.size() * 2;
                values.push_back(&item);
            }
            break;
        case Kind::Reference:
        case Kind::Descriptor:
            descriptors.push_back(v.descriptor.get());
            break;
        default:
            break;
        }
    }
    return std::min(size, atMost + 1);
}

// Measures first and builds second, so an oversized value is turned down before memory is spent on
// it. The size test runs with the same form as the build, since that decides how aliases are
// counted.
std::optional<AEDesc> boundedDescriptorOf(const Value &value, ItemForm form, ScriptError *error)
{
    if (descriptorSize(value, form, kMaxDescriptorSize) > kMaxDescriptorSize) {
        if (error)
            *error = outOfMemoryError();
        return std::nullopt;
    }
    return descriptorOf(value, form);
}

namespace {

// Turns a descriptor into a value. Cases that cannot read their content break out of the switch
// and reach the last line, which wraps the descriptor unchanged, so malformed or unknown data is
// kept and can be sent on as it came.
Value valueOfAtDepth(const AEDesc &desc, const QString &application, int depth)
{
    if (depth > kMaxDescriptorDepth)
        return Value::fromDescriptor(desc);
    // Null when the descriptor holds a list or a record, so the cases below test it before use.
    const auto *bytes = std::get_if<QByteArray>(&desc.content);
    switch (desc.descriptorType) {
    case typeNull:
        return Value::nothing();
    case typeSInt32:
        if (const auto number = scalarOf<qint32>(desc, typeSInt32))
            return Value::fromInteger(*number);
        break;
    case typeSInt16:
        if (const auto number = scalarOf<qint16>(desc, typeSInt16))
            return Value::fromInteger(*number);
        break;
    case typeIEEE64BitFloatingPoint:
        if (const auto number = scalarOf<double>(desc, typeIEEE64BitFloatingPoint))
            return Value::fromReal(*number);
        break;
    case typeTrue:
        return Value::fromBoolean(true);
    case typeFalse:
        return Value::fromBoolean(false);
    case typeBoolean:
        if (bytes && bytes->size() == 1)
            return Value::fromBoolean(bytes->at(0) != 0);
        break;
    case typeUnicodeText:
        // An odd byte count cannot be whole UTF-16 units, and such data stays a raw descriptor.
        if (bytes && bytes->size() % 2 == 0)
            return Value::fromText(QString(reinterpret_cast<const QChar *>(bytes->constData()), bytes->size() / 2));
        break;
    case typeChar:
        if (bytes)
            return Value::fromText(QString::fromUtf8(*bytes));
        break;
    case typeType:
        // Other type codes remain descriptors, which the writer shows as «class xxxx».
        if (scalarOf<FourCharCode>(desc, typeType) == typeMissingValue)
            return Value::missing();
        break;
    case typeFileURL:
        if (bytes) {
            if (const std::optional<QString> path = pathOfFileURLData(*bytes))
                return Value::fromFile(*path);
        }
        break;
    case typeAlias:
        if (bytes) {
            // The record must decode before the value counts as an alias. Decoding also yields the
            // stored path, and nothing is resolved on disk here.
            if (const std::optional<AliasRecord> record = decodeAliasRecord(*bytes)) {
                Value value;
                value.kind = Value::Kind::Alias;
                value.bytes = *bytes;
                value.text = QString::fromUtf8(record->path);
                return value;
            }
        }
        break;
    case typeAEList:
        if (const auto *items = std::get_if<AEItems>(&desc.content)) {
            ValueList values;
            values.reserve(items->size());
            for (const AEDesc &item : *items)
                values.push_back(valueOfAtDepth(item, application, depth + 1));
            return Value::fromList(std::move(values));
        }
        break;
    case typeAERecord:
        if (const auto *entries = std::get_if<AEEntries>(&desc.content)) {
            RecordEntries values;
            for (const AEKeyDesc &entry : *entries) {
                const auto *fields = std::get_if<AEItems>(&entry.descContent.content);
                // An odd number of fields cannot be pairs; the entry is then treated like any
                // other and appears under its own keyword.
                if (entry.descKey == typeUserRecordFields && fields && fields->size() % 2 == 0) {
                    for (size_t i = 0; i + 1 < fields->size(); i += 2) {
                        const Value name = valueOfAtDepth((*fields)[i], application, depth + 1);
                        // A pair whose label is not text is left out together with its value.
                        if (name.kind == Value::Kind::Text)
                            values.emplace_back(name.text, valueOfAtDepth((*fields)[i + 1], application, depth + 1));
                    }
                    continue;
                }
                // Written in exactly the shape keywordOfLabel accepts, so an entry an application
                // sent goes back under the same keyword.
                values.emplace_back(QStringLiteral("«class ") + codeText(entry.descKey) + u'»',
                                    valueOfAtDepth(entry.descContent, application, depth + 1));
            }
            return Value::fromRecord(std::move(values));
        }
        break;
    case typeObjectSpecifier:
        // The specifier is kept whole and not resolved; application is remembered so that the
        // written form can name its target.
        return Value::fromReference(desc, application);
    case typeApplicationBundleID:
    case typeApplicationName:
        if (bytes && !bytes->isEmpty())
            return Value::fromApplication(QString::fromUtf8(*bytes), desc.descriptorType == typeApplicationBundleID);
        break;
    default:
        break;
    }
    return Value::fromDescriptor(desc);
}

} // namespace

// Starts the depth count at 0. The application name is handed down to each reference found inside
// the descriptor, however deeply it is nested in lists and records.
Value valueOf(const AEDesc &desc, const QString &application)
{
    return valueOfAtDepth(desc, application, 0);
}

} // namespace platform::applescript
