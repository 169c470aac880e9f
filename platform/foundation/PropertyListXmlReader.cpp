// The XML property-list reader: QXmlStreamReader's tokens driven through an
// explicit stack of open containers, so input depth never becomes C++ stack
// depth. Only UTF-8 documents; no entity declarations.

#include "platform/foundation/PropertyListCodec.h"

#include <QXmlStreamReader>

namespace platform::plistcodec {

namespace {

// One open container and, for a dictionary, the key that waits for its value. The container is
// already attached to its parent when the frame is pushed.
struct Frame {
    PlistRef container;
    QString pendingKey; // in a dictionary: the key read, its value not yet
    // Kept apart from the text, so that whether a key is waiting does not depend on that text
    // being non-empty.
    bool hasPendingKey = false;
};

// Reads one document through read(), which hands start and end tags to startElement() and
// endElement(). Scalars are consumed whole by scalar() and elementText(), so just containers and
// the plist element itself reach endElement(). attach() puts a finished scalar or a still empty
// container in its place. The helpers report trouble through fail() and a false or empty result,
// which ends the loop in read().
class XmlReader {
public:
    XmlReader(const QByteArray &bytes, const PlistReadOptions &options)
        : m_xml(bytes), m_options(options)
    {
        // Element names are then matched whole, prefix included, so a dict with a prefix is an
        // unknown element.
        m_xml.setNamespaceProcessing(false);
        // A second barrier next to the DTD check in read(): a declared entity may not expand into
        // text.
        m_xml.setEntityExpansionLimit(0);
    }

    PlistReadResult read();

private:
    bool fail(const QString &reason)
    {
        // The first reason is kept, so a later, more general failure cannot hide it. The line
        // number is where the parser stands at this moment.
        if (m_error.isEmpty())
            m_error = QStringLiteral("line %1: %2").arg(m_xml.lineNumber()).arg(reason);
        return false;
    }
    bool startElement();
    bool endElement();
    bool attach(PlistRef value);
    PlistRef scalar(QStringView name);
    std::optional<QString> elementText();
    bool countObject()
    {
        // Keys count as well as values: a dict with one key and one string makes three. Exactly
        // maxObjects is still allowed.
        if (++m_objects > m_options.limits.maxObjects)
            return fail(QStringLiteral("more than %1 objects").arg(m_options.limits.maxObjects));
        return true;
    }

    QXmlStreamReader m_xml;
    // Held by reference, so the options must outlive the reader; readXml() uses it up within a
    // single call.
    const PlistReadOptions &m_options;
    std::vector<Frame> m_stack;
    // Set as soon as the outermost value starts, so for a container it is non-null well before
    // that container is closed.
    PlistRef m_root;
    bool m_inPlist = false;
    bool m_plistClosed = false;
    qsizetype m_objects = 0;
    QString m_error;
};

PlistReadResult XmlReader::read()
{
    bool ok = true;
    while (ok && !m_xml.atEnd()) {
        switch (m_xml.readNext()) {
        case QXmlStreamReader::StartDocument: {
            // Empty when the document names no encoding, which is accepted.
            const QStringView encoding = m_xml.documentEncoding();
            if (!encoding.isEmpty() && encoding.compare(u"UTF-8", Qt::CaseInsensitive) != 0)
                ok = fail(QStringLiteral("only UTF-8 is accepted, not %1").arg(encoding));
            break;
        }
        case QXmlStreamReader::DTD:
            if (!m_xml.entityDeclarations().isEmpty() || !m_xml.notationDeclarations().isEmpty())
                ok = fail(QStringLiteral("the document declares entities"));
            else if (m_xml.dtdName() != u"plist")
                ok = fail(QStringLiteral("the document type is not plist"));
            break;
        case QXmlStreamReader::EntityReference:
            ok = fail(QStringLiteral("an undeclared entity reference"));
            break;
        case QXmlStreamReader::Characters:
            // Text inside scalars and keys is consumed by elementText(), so what arrives here
            // stands between elements, where just indentation and line breaks may be.
            if (!m_xml.isWhitespace())
                ok = fail(QStringLiteral("text outside a string element"));
            break;
        case QXmlStreamReader::StartElement:
            ok = startElement();
            break;
        case QXmlStreamReader::EndElement:
            ok = endElement();
            break;
        default: // comments, processing instructions, end of document
            break;
        }
    }
    // atEnd() also turns true on a parse error, so leaving the loop does not yet mean that the
    // document was well formed.
    if (ok && m_xml.hasError())
        ok = fail(m_xml.errorString());
    if (ok && !m_plistClosed)
        ok = fail(QStringLiteral("no complete plist element"));
    if (!ok)
        return {nullptr, PlistFormat::Xml, QStringLiteral("XML property list: ") + m_error};
    return {m_root, PlistFormat::Xml, {}};
}

bool XmlReader::startElement()
{
    const QStringView name = m_xml.qualifiedName();
    if (!m_inPlist) {
        if (name != u"plist" || m_plistClosed)
            return fail(QStringLiteral("the root element is <%1>, not <plist>").arg(name));
        m_inPlist = true;
        return true;
    }
    // Both tests are needed: m_root is already set while the root container is open, and elements
    // inside that container are legitimate.
    if (m_stack.empty() && m_root)
        return fail(QStringLiteral("more than one value in <plist>"));

    // Points into m_stack, so it must not be used after the push_back() further down, which may
    // move the frames.
    Frame *top = m_stack.empty() ? nullptr : &m_stack.back();
    const bool inDictionary = top && top->container->type() == PlistValue::Type::Dictionary;
    if (name == u"key") {
        // A key is accepted only inside a dictionary with no key waiting. Together with the check
        // for a missing key further down, this makes keys and values strictly alternate.
        if (!inDictionary || top->hasPendingKey)
            return fail(QStringLiteral("a <key> where a value belongs"));
        if (!countObject())
            return false;
        std::optional<QString> keyText = elementText();
        if (!keyText)
            return false;
        QString key = std::move(*keyText);
        if (QString problem = textProblem(key); !problem.isEmpty())
            return fail(problem);
        // Duplicates must be caught here: attach() ignores the result of PlistBuilder::insert(),
        // so the second value would vanish without an error.
        if (top->container->asDictionary()->contains(key))
            return fail(QStringLiteral("the key \"%1\" appears twice").arg(key.left(40)));
        top->pendingKey = std::move(key);
        top->hasPendingKey = true;
        return true;
    }
    if (inDictionary && !top->hasPendingKey)
        return fail(QStringLiteral("a <%1> where a <key> belongs").arg(name));
    if (!countObject())
        return false;

    if (name == u"array" || name == u"dict") {
        // Tested before the push, so maxDepth containers may be open at once. With a limit of 2, a
        // third nested array finds two frames on the stack and is refused.
        if (qsizetype(m_stack.size()) >= m_options.limits.maxDepth)
            return fail(QStringLiteral("nested deeper than %1 containers").arg(m_options.limits.maxDepth));
        PlistRef container = name == u"array" ? PlistRef(PlistArray::create(m_options.containers))
                                              : PlistRef(PlistDictionary::create(m_options.containers));
        // Attached while still empty and filled later through the shared pointer in its frame.
        // This has to come before the push, because attach() works on the top frame, which must
        // still be the parent's.
        if (!attach(container))
            return false;
        m_stack.push_back({container, {}, false});
        return true;
    }
    PlistRef value = scalar(name);
    // A null value means that scalar() has already recorded the reason.
    return value && attach(std::move(value));
}

PlistRef XmlReader::scalar(QStringView nameView)
{
    // A copy is needed: the view refers to the parser's current token, and elementText() moves on
    // to later ones.
    const QString name = nameView.toString();
    const bool known = name == u"string" || name == u"integer" || name == u"real" || name == u"true"
        || name == u"false" || name == u"date" || name == u"data";
    if (!known) {
        fail(QStringLiteral("an unknown element <%1>").arg(name));
        return nullptr;
    }
    const std::optional<QString> elementContent = elementText();
    if (!elementContent)
        return nullptr;
    const QString &text = *elementContent;
    if (name == u"string") {
        if (QString problem = textProblem(text); !problem.isEmpty()) {
            fail(problem);
            return nullptr;
        }
        return PlistValue::fromString(text);
    }
    if (name == u"true" || name == u"false") {
        // Even a space or a line break between the tags counts as text and is refused; a comment
        // does not.
        if (!text.isEmpty()) {
            fail(QStringLiteral("<%1> is not empty").arg(name));
            return nullptr;
        }
        return PlistValue::fromBool(name == u"true");
    }
    if (name == u"integer") {
        QString reason;
        PlistRef value = parseInteger(text, &reason);
        // parseInteger() supplies its own reason, so integers do not use the general message at
        // the end.
        if (!value)
            fail(QStringLiteral("%1: \"%2\"").arg(reason, text.left(40)));
        return value;
    }
    // The unknown names were refused above and the other types have returned, so the last branch
    // of this chain can only be data. A text that does not parse falls through to the shared error
    // below.
    if (name == u"real") {
        if (const auto real = parseReal(text))
            return PlistValue::fromReal(*real);
    } else if (name == u"date") {
        if (const auto date = parseIsoDate(text))
            return PlistValue::fromDate(PlistDate{*date});
    } else if (const auto data = decodeBase64(text)) {
        return PlistValue::fromData(*data);
    }
    fail(QStringLiteral("a malformed <%1>: \"%2\"").arg(name, text.left(40)));
    return nullptr;
}

// The text of the element just started, up to its end: character data and
// CDATA, comments skipped; a child element or an unresolved entity is an
// error (readElementText would drop the entity silently).
std::optional<QString> XmlReader::elementText()
{
    QString text;
    for (;;) {
        switch (m_xml.readNext()) {
        case QXmlStreamReader::Characters:
            // The text can arrive in several pieces, so it is added up: "ab", a comment and "c"
            // give "abc".
            text += m_xml.text();
            break;
        case QXmlStreamReader::EndElement:
            return text;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
            break;
        case QXmlStreamReader::EntityReference:
            fail(QStringLiteral("an undeclared entity reference"));
            return std::nullopt;
        case QXmlStreamReader::StartElement:
            fail(QStringLiteral("an element inside <%1>").arg(m_xml.qualifiedName()));
            return std::nullopt;
        default:
            // Reached on a parse error or when the document stops before the end tag; the parser's
            // own message is preferred if there is one.
            fail(m_xml.hasError() ? m_xml.errorString() : QStringLiteral("an unfinished element"));
            return std::nullopt;
        }
    }
}

bool XmlReader::attach(PlistRef value)
{
    if (m_stack.empty()) {
        m_root = std::move(value);
        return true;
    }
    Frame &top = m_stack.back();
    if (auto array = top.container->asArray()) {
        // Goes through PlistBuilder because the options may ask for immutable containers, whose
        // own methods would refuse the value.
        PlistBuilder::append(*array, std::move(value));
    } else {
        PlistBuilder::insert(*top.container->asDictionary(), top.pendingKey, std::move(value));
        top.pendingKey.clear();
        // Frees the dictionary for its next key; left set, that key would be refused as standing
        // where a value belongs.
        top.hasPendingKey = false;
    }
    return true;
}

bool XmlReader::endElement()
{
    if (m_stack.empty()) {
        // Only </plist> can close here: the scalars consume their own ends.
        if (!m_root)
            return fail(QStringLiteral("<plist> holds no value"));
        m_inPlist = false;
        m_plistClosed = true;
        return true;
    }
    // A dictionary may not close between a key and its value.
    if (m_stack.back().hasPendingKey)
        return fail(QStringLiteral("the key \"%1\" has no value").arg(m_stack.back().pendingKey.left(40)));
    const PlistRef closed = std::move(m_stack.back().container);
    m_stack.pop_back();
    // The Mac's XML form of a UID: a dictionary whose one key is CF$UID.
    const auto dictionary = closed->asDictionary();
    // This can be decided only at the end tag, when it is certain that no second key follows.
    if (dictionary && dictionary->count() == 1 && dictionary->entries()[0].first == u"CF$UID") {
        // A value that is negative or no integer leaves the dictionary as it is, without an error.
        if (const auto uid = dictionary->entries()[0].second->asUnsigned()) {
            if (m_stack.empty())
                m_root = PlistValue::fromUid(*uid);
            else
                PlistBuilder::replaceLast(*m_stack.back().container, PlistValue::fromUid(*uid));
        }
    }
    return true;
}

} // namespace

PlistReadResult readXml(const QByteArray &bytes, const PlistReadOptions &options)
{
    // Checked on the raw bytes before the parser sees them, so the reason does not depend on how
    // the parser would treat bad bytes.
    if (const QString problem = utf8Problem(bytes); !problem.isEmpty())
        return {nullptr, PlistFormat::Xml, QStringLiteral("XML property list: ") + problem};
    return XmlReader(bytes, options).read();
}

} // namespace platform::plistcodec
