// The XML property-list writer: the Apple DTD form, tab-indented as the Mac
// writes it, through QXmlStreamWriter and an explicit stack.

#include "platform/foundation/PropertyListCodec.h"

#include <QXmlStreamWriter>

namespace platform::plistcodec {

namespace {

// XML 1.0 cannot carry most control characters, nor U+FFFE and U+FFFF.
bool xmlCanCarry(QStringView text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF)
            return false;
    }
    return true;
}

// One instance writes one document. The write method walks the tree with its own stack, so deep
// nesting does not use up the call stack; scalar and text put out the leaves, and m_depth sets the
// indentation. After a refusal the buffer holds a partial document that must be dropped.
class XmlWriter {
public:
    // The stream writer and m_out share the one array, which must therefore outlive this object.
    XmlWriter(QByteArray *out, qsizetype maxBytes) : m_xml(out), m_out(out), m_maxBytes(maxBytes) {}

    // Returns an empty string on success, otherwise the reason for the failure.
    QString write(const PlistValue &root);

private:
    // The Mac's layout: each element on its own line, one tab per level
    // below the root value (which is not indented under <plist>).
    void newLine(qsizetype depth) { m_xml.writeCharacters(u'\n' + QString(depth, u'\t')); }

    // A carriage return would come back as a line feed: it goes as "&#13;".
    bool text(const QString &element, const QString &value)
    {
        // Checked before the element is opened, so a refused value puts out nothing of its own.
        if (!xmlCanCarry(value)) {
            m_error = QStringLiteral("a string has a character that XML cannot carry");
            return false;
        }
        newLine(m_depth);
        m_xml.writeStartElement(element);
        qsizetype from = 0;
        // Cuts the value at each carriage return: for "a\rb" it writes "a", then the reference,
        // and the call after the loop writes "b". Without a carriage return the loop does nothing
        // and that last call writes the whole value.
        for (qsizetype cr; (cr = value.indexOf(u'\r', from)) >= 0; from = cr + 1) {
            m_xml.writeCharacters(value.mid(from, cr - from));
            m_xml.writeEntityReference(QStringLiteral("#13"));
        }
        m_xml.writeCharacters(value.mid(from));
        m_xml.writeEndElement();
        return true;
    }
    bool scalar(const PlistValue &value);

    QXmlStreamWriter m_xml;
    // The buffer m_xml writes into, kept here only to read its size.
    const QByteArray *m_out;
    qsizetype m_maxBytes;
    QString m_error;
    // The number of containers now open; it rises and falls together with the stack in write.
    qsizetype m_depth = 0;
};

bool XmlWriter::scalar(const PlistValue &value)
{
    // The text method starts its own line, so a break here as well would leave an empty line
    // before each string.
    if (value.type() != PlistValue::Type::String)
        newLine(m_depth);
    switch (value.type()) {
    case PlistValue::Type::String:
        return text(QStringLiteral("string"), *value.asString());
    case PlistValue::Type::Integer:
        // Signed and unsigned integers share one type tag, so the accessor has to be chosen by a
        // separate test.
        m_xml.writeTextElement(QStringLiteral("integer"), value.isUnsignedInteger()
                                   ? QString::number(*value.asUnsigned())
                                   : QString::number(*value.asInteger()));
        return true;
    case PlistValue::Type::Real:
        m_xml.writeTextElement(QStringLiteral("real"), formatReal(*value.asReal()));
        return true;
    case PlistValue::Type::Boolean:
        m_xml.writeEmptyElement(*value.asBool() ? QStringLiteral("true") : QStringLiteral("false"));
        return true;
    case PlistValue::Type::Date: {
        // There is no result for a date the form cannot express, and the whole write then fails
        // instead of leaving the date out.
        const auto text = formatIsoDate(value.asDate()->secondsSince2001);
        if (!text) {
            m_error = QStringLiteral("a date that XML's form cannot carry");
            return false;
        }
        m_xml.writeTextElement(QStringLiteral("date"), *text);
        return true;
    }
    case PlistValue::Type::Data:
        // Base64 is plain ASCII, so the Latin-1 conversion loses nothing. It goes out as one
        // unbroken line.
        m_xml.writeTextElement(QStringLiteral("data"), QString::fromLatin1(value.asData()->toBase64()));
        return true;
    case PlistValue::Type::Uid: {
        // The Mac's form: a dictionary with the one key CF$UID.
        m_xml.writeStartElement(QStringLiteral("dict"));
        // This dictionary never goes on the stack, so m_depth stays as it is and the inner lines
        // add one themselves: at depth 2 the key and the integer get three tabs, the closing tag
        // two.
        newLine(m_depth + 1);
        m_xml.writeTextElement(QStringLiteral("key"), QStringLiteral("CF$UID"));
        newLine(m_depth + 1);
        m_xml.writeTextElement(QStringLiteral("integer"), QString::number(*value.asUid()));
        newLine(m_depth);
        m_xml.writeEndElement();
        return true;
    }
    default:
        return false;
    }
}

QString XmlWriter::write(const PlistValue &root)
{
    // An open container and the index of its next child. The pointer refers into the caller's
    // tree, which must not change during the write.
    struct Frame {
        const PlistValue *container;
        size_t next;
    };
    std::vector<Frame> stack;

    // Writes a scalar, or opens a container (an empty one is written whole).
    auto enter = [&](const PlistValue &value) {
        if (!value.isContainer())
            return scalar(value);
        const bool isArray = value.type() == PlistValue::Type::Array;
        const QString name = isArray ? QStringLiteral("array") : QStringLiteral("dict");
        const bool empty = isArray ? value.asArray()->count() == 0 : value.asDictionary()->count() == 0;
        newLine(m_depth);
        // An empty container is a single self-closing tag and is not pushed, so no closing step
        // follows for it.
        if (empty) {
            m_xml.writeEmptyElement(name);
        } else {
            m_xml.writeStartElement(name);
            stack.push_back({&value, 0});
            // Raised only after the opening tag is out, so that the tag keeps its parent's level
            // and just the children move in by one tab.
            ++m_depth;
        }
        return true;
    };

    // The stream writer's own formatting is left off, so the breaks between elements have to come
    // from newLine.
    m_xml.writeStartDocument();
    newLine(0);
    m_xml.writeDTD(QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                  "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"));
    newLine(0);
    m_xml.writeStartElement(QStringLiteral("plist"));
    m_xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    // A scalar root leaves the stack empty; the loop is then skipped and the outer element closes
    // right after it.
    if (!enter(root))
        return m_error;
    while (!stack.empty()) {
        Frame &frame = stack.back();
        const PlistValue *child = nullptr;
        // Only containers are pushed, so whatever is not an array here is a dictionary, and both
        // casts hold.
        if (frame.container->type() == PlistValue::Type::Array) {
            const auto &items = static_cast<const PlistArray *>(frame.container)->items();
            if (frame.next < items.size())
                child = items[frame.next].get();
        } else {
            const auto &entries = static_cast<const PlistDictionary *>(frame.container)->entries();
            if (frame.next < entries.size()) {
                // Keys go through text too and get the same character check and carriage-return
                // handling as string values. The value follows in the same turn of the loop.
                if (!text(QStringLiteral("key"), entries[frame.next].first))
                    return m_error;
                child = entries[frame.next].second.get();
            }
        }
        // No child is left. The depth drops before the line break so that the closing tag lines up
        // with its opening one: children of a root array sit at one tab, its closing tag at none.
        if (!child) {
            newLine(--m_depth);
            m_xml.writeEndElement();
            stack.pop_back();
            continue;
        }
        // Advanced before enter is called, because enter may push a frame, move the vector's
        // storage and leave this reference dangling.
        ++frame.next;
        if (!enter(*child))
            return m_error;
        // Checked as it grows: a value shared many times over could
        // otherwise write gigabytes before the end.
        if (m_out->size() > m_maxBytes)
            return QStringLiteral("more than %1 bytes").arg(m_maxBytes);
    }
    newLine(0);
    m_xml.writeEndElement();
    m_xml.writeEndDocument(); // ends with a line feed
    // The stream writer remembers an earlier failure, so asking once at the end covers all the
    // writes.
    if (m_xml.hasError())
        return QStringLiteral("the XML writer failed");
    return {};
}

} // namespace

// The result carries either the bytes or an error text; what a failed write had already put in the
// buffer is discarded.
PlistWriteResult writeXml(const PlistValue &value, const PlistLimits &limits)
{
    if (QString problem = checkWritable(value, limits); !problem.isEmpty())
        return {{}, QStringLiteral("cannot write an XML property list: ") + problem};
    QByteArray out;
    if (QString problem = XmlWriter(&out, limits.maxBytes).write(value); !problem.isEmpty())
        return {{}, QStringLiteral("cannot write an XML property list: ") + problem};
    // The check inside the loop runs after each child, so a scalar root and the closing tags after
    // the last child are measured only here.
    if (out.size() > limits.maxBytes)
        return {{}, QStringLiteral("cannot write an XML property list: more than %1 bytes").arg(limits.maxBytes)};
    return {out, {}};
}

} // namespace platform::plistcodec
