/*
 * Wraps an AEDesc in a shared object and turns the error codes of the AE functions into nil
 * pointers, zeros or null strings. Factories fill a local descriptor and pass it through wrapped,
 * which moves it into a new object. Value getters coerce into a temporary, so reading leaves the
 * held descriptor as it was. The methods for parameters and items act on m_desc, the only state,
 * and hand out new objects.
 */
#include "platform/appleevents/NSAppleEventDescriptor.h"

#include "platform/appleevents/AECoercion.h"

#include <cstring>

namespace {

// Empties the caller's descriptor on success by moving from it, so callers pass a local they no
// longer need. On an error the descriptor is dropped and the result is nil.
NSAppleEventDescriptorPtr wrapped(OSErr error, AEDesc &desc)
{
    return error == noErr ? NSAppleEventDescriptor::initWithAEDescNoCopy(std::move(desc)) : nullptr;
}

// Null when the content is not an event; the four attribute getters turn that into 0.
const platform::AEEventContent *eventOf(const AEDesc &desc)
{
    return std::get_if<platform::AEEventContent>(&desc.content);
}

// The view points into value itself, so it must be used up before value goes out of scope.
template <typename Value>
QByteArrayView bytesOf(const Value &value)
{
    return QByteArrayView(reinterpret_cast<const char *>(&value), sizeof value);
}

} // namespace

// Private cannot be named outside the class, which steers callers to the factories although
// make_shared needs a public constructor.
NSAppleEventDescriptor::NSAppleEventDescriptor(Private, AEDesc &&desc) : m_desc(std::move(desc)) {}

NSAppleEventDescriptorPtr NSAppleEventDescriptor::initWithAEDescNoCopy(AEDesc &&desc)
{
    return std::make_shared<NSAppleEventDescriptor>(Private{}, std::move(desc));
}

NSAppleEventDescriptorPtr NSAppleEventDescriptor::nullDescriptor()
{
    return initWithAEDescNoCopy(AEDesc{});
}

// The other plain-value factories end here, each supplying its type and the bytes in host order.
NSAppleEventDescriptorPtr NSAppleEventDescriptor::descriptorWithDescriptorType(DescType descriptorType,
                                                                               QByteArrayView bytes)
{
    AEDesc desc;
    const OSErr error = AECreateDesc(descriptorType, bytes, desc);
    return wrapped(error, desc);
}

NSAppleEventDescriptorPtr NSAppleEventDescriptor::descriptorWithTypeCode(OSType typeCode)
{
    return descriptorWithDescriptorType(typeType, bytesOf(typeCode));
}

NSAppleEventDescriptorPtr NSAppleEventDescriptor::descriptorWithEnumCode(OSType enumerator)
{
    return descriptorWithDescriptorType(typeEnumerated, bytesOf(enumerator));
}

NSAppleEventDescriptorPtr NSAppleEventDescriptor::descriptorWithInt32(qint32 value)
{
    return descriptorWithDescriptorType(typeSInt32, bytesOf(value));
}

NSAppleEventDescriptorPtr NSAppleEventDescriptor::descriptorWithString(const QString &string)
{
    return descriptorWithDescriptorType(typeUnicodeText, platform::unicodeTextData(string));
}

NSAppleEventDescriptorPtr NSAppleEventDescriptor::listDescriptor()
{
    AEDesc desc;
    const OSErr error = AECreateList(false, desc);
    return wrapped(error, desc);
}

NSAppleEventDescriptorPtr NSAppleEventDescriptor::recordDescriptor()
{
    AEDesc desc;
    const OSErr error = AECreateList(true, desc);
    return wrapped(error, desc);
}

// A nil target becomes a null address pointer, not a null descriptor.
NSAppleEventDescriptorPtr NSAppleEventDescriptor::appleEventWithEventClass(
    AEEventClass eventClass, AEEventID eventID, const NSAppleEventDescriptorPtr &targetDescriptor,
    AEReturnID returnID, AETransactionID transactionID)
{
    AEDesc event;
    const OSErr error = AECreateAppleEvent(eventClass, eventID, targetDescriptor ? &targetDescriptor->m_desc : nullptr,
                                           returnID, transactionID, event);
    return wrapped(error, event);
}

DescType NSAppleEventDescriptor::descriptorType() const
{
    return m_desc.descriptorType;
}

const AEDesc &NSAppleEventDescriptor::aeDesc() const
{
    return m_desc;
}

// An empty result does not tell a plain descriptor without bytes from a list, record or event.
QByteArray NSAppleEventDescriptor::data() const
{
    const auto *bytes = std::get_if<QByteArray>(&m_desc.content);
    return bytes ? *bytes : QByteArray();
}

// A fixed-size value of the descriptor coerced to type; zero when it does not
// coerce or the content has the wrong size.
template <typename Value>
Value NSAppleEventDescriptor::coercedValue(DescType type) const
{
    AEDesc coerced;
    if (AECoerceDesc(m_desc, type, coerced) != noErr)
        return Value{};
    const auto *bytes = std::get_if<QByteArray>(&coerced.content);
    // Starts at zero, so content of another size falls through to the same result as a failed
    // coercion. Copying with memcpy asks no alignment of the bytes.
    Value value{};
    if (bytes && bytes->size() == sizeof value)
        std::memcpy(&value, bytes->constData(), sizeof value);
    return value;
}

// A 0 may be a real zero or a failed coercion; check descriptorType where the difference matters.
qint32 NSAppleEventDescriptor::int32Value() const
{
    return coercedValue<qint32>(typeSInt32);
}

// Read as a single byte, where any nonzero value counts as true.
bool NSAppleEventDescriptor::booleanValue() const
{
    return coercedValue<quint8>(typeBoolean) != 0;
}

OSType NSAppleEventDescriptor::typeCodeValue() const
{
    return coercedValue<OSType>(typeType);
}

OSType NSAppleEventDescriptor::enumCodeValue() const
{
    return coercedValue<OSType>(typeEnumerated);
}

// Goes through UTF-16 text, so other types that coerce to it can be read too. A null string marks
// failure, and callers can tell it from an empty text with isNull.
QString NSAppleEventDescriptor::stringValue() const
{
    AEDesc coerced;
    if (AECoerceDesc(m_desc, typeUnicodeText, coerced) != noErr)
        return {};
    const auto *bytes = std::get_if<QByteArray>(&coerced.content);
    // An odd byte count cannot be whole UTF-16 units. Six bytes make a string of length 3, which
    // the copy below fills exactly.
    if (!bytes || bytes->size() % sizeof(char16_t) != 0)
        return {};
    // An empty text is an empty string, not a missing one.
    QString text(bytes->size() / qsizetype(sizeof(char16_t)), Qt::Uninitialized);
    std::memcpy(text.data(), bytes->constData(), bytes->size());
    return text;
}

AEEventClass NSAppleEventDescriptor::eventClass() const
{
    const auto *event = eventOf(m_desc);
    return event ? event->eventClass : 0;
}

AEEventID NSAppleEventDescriptor::eventID() const
{
    const auto *event = eventOf(m_desc);
    return event ? event->eventID : 0;
}

AEReturnID NSAppleEventDescriptor::returnID() const
{
    const auto *event = eventOf(m_desc);
    return event ? event->returnID : 0;
}

AETransactionID NSAppleEventDescriptor::transactionID() const
{
    const auto *event = eventOf(m_desc);
    return event ? event->transactionID : 0;
}

NSAppleEventDescriptorPtr NSAppleEventDescriptor::attributeDescriptorForKeyword(AEKeyword keyword) const
{
    AEDesc attribute;
    const OSErr error = AEGetAttributeDesc(m_desc, keyword, attribute);
    return wrapped(error, attribute);
}

// The nil test comes first because the pointer is dereferenced to reach its descriptor.
void NSAppleEventDescriptor::setDescriptor(const NSAppleEventDescriptorPtr &descriptor, AEKeyword keyword)
{
    if (descriptor)
        AEPutParamDesc(m_desc, keyword, descriptor->m_desc);
}

NSAppleEventDescriptorPtr NSAppleEventDescriptor::descriptorForKeyword(AEKeyword keyword) const
{
    AEDesc value;
    // The wildcard asks for the value in whatever type it has, without coercion.
    const OSErr error = AEGetParamDesc(m_desc, keyword, typeWildCard, value);
    return wrapped(error, value);
}

NSAppleEventDescriptorPtr NSAppleEventDescriptor::paramDescriptorForKeyword(AEKeyword keyword) const
{
    return descriptorForKeyword(keyword);
}

// An empty list and a descriptor whose items cannot be counted both give 0.
qsizetype NSAppleEventDescriptor::numberOfItems() const
{
    qsizetype count = 0;
    return AECountItems(m_desc, count) == noErr ? count : 0;
}

NSAppleEventDescriptorPtr NSAppleEventDescriptor::descriptorAtIndex(qsizetype index) const
{
    AEDesc item;
    // The null argument means that the entry's keyword is not wanted; keywordForDescriptorAtIndex
    // asks for it.
    const OSErr error = AEGetNthDesc(m_desc, index, nullptr, item);
    return wrapped(error, item);
}

AEKeyword NSAppleEventDescriptor::keywordForDescriptorAtIndex(qsizetype index) const
{
    AEKeyword keyword = 0;
    // Fetched only because the call delivers item and keyword together, then discarded.
    AEDesc item;
    return AEGetNthDesc(m_desc, index, &keyword, item) == noErr ? keyword : 0;
}

// An index already in use overwrites that item and moves none of the others: at 2 in a list of
// three, the list still has three items.
void NSAppleEventDescriptor::insertDescriptor(const NSAppleEventDescriptorPtr &descriptor, qsizetype index)
{
    if (descriptor)
        AEPutDesc(m_desc, index, descriptor->m_desc);
}
