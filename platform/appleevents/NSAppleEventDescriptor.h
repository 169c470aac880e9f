#pragma once
// The object form of a descriptor. Objects are shared through
// NSAppleEventDescriptorPtr, and nil is a null pointer. Values are copied in
// and out (setDescriptor, descriptorAtIndex, ...), as on the Mac, so changing
// a descriptor never changes another one.

#include "platform/appleevents/AEDesc.h"

#include <QByteArray>
#include <QString>

#include <memory>

class NSAppleEventDescriptor;
using NSAppleEventDescriptorPtr = std::shared_ptr<NSAppleEventDescriptor>;

class NSAppleEventDescriptor {
public:
    // Each gives nil when the platform cannot make the descriptor.
    static NSAppleEventDescriptorPtr nullDescriptor();
    static NSAppleEventDescriptorPtr descriptorWithDescriptorType(DescType descriptorType, QByteArrayView bytes);
    static NSAppleEventDescriptorPtr descriptorWithTypeCode(OSType typeCode);
    static NSAppleEventDescriptorPtr descriptorWithEnumCode(OSType enumerator);
    static NSAppleEventDescriptorPtr descriptorWithInt32(qint32 value);
    static NSAppleEventDescriptorPtr descriptorWithString(const QString &string);
    static NSAppleEventDescriptorPtr listDescriptor();
    static NSAppleEventDescriptorPtr recordDescriptor();
    // A nil target gives an event without an address.
    static NSAppleEventDescriptorPtr appleEventWithEventClass(AEEventClass eventClass, AEEventID eventID,
                                                              const NSAppleEventDescriptorPtr &targetDescriptor,
                                                              AEReturnID returnID, AETransactionID transactionID);
    // Takes the descriptor over without copying it.
    static NSAppleEventDescriptorPtr initWithAEDescNoCopy(AEDesc &&desc);

    DescType descriptorType() const;
    const AEDesc &aeDesc() const;
    // The content bytes; empty for lists, records and events.
    QByteArray data() const;

    // Values through coercion, as the Mac reads them: 0, false or a null
    // string when the descriptor does not coerce.
    qint32 int32Value() const;
    bool booleanValue() const;
    QString stringValue() const;
    OSType typeCodeValue() const;
    OSType enumCodeValue() const;

    // An event's attributes; 0 for a descriptor that is no event.
    AEEventClass eventClass() const;
    AEEventID eventID() const;
    AEReturnID returnID() const;
    AETransactionID transactionID() const;
    NSAppleEventDescriptorPtr attributeDescriptorForKeyword(AEKeyword keyword) const;

    // Parameters of an event, entries of a record or coerced record: copies in
    // and out, nil when absent. Setting a nil descriptor changes nothing.
    void setDescriptor(const NSAppleEventDescriptorPtr &descriptor, AEKeyword keyword);
    NSAppleEventDescriptorPtr descriptorForKeyword(AEKeyword keyword) const;
    NSAppleEventDescriptorPtr paramDescriptorForKeyword(AEKeyword keyword) const;

    // Items of a list or entries of a record, counted from 1.
    qsizetype numberOfItems() const;
    NSAppleEventDescriptorPtr descriptorAtIndex(qsizetype index) const;
    // A record entry's keyword; "****" for a list item, 0 for a bad index.
    AEKeyword keywordForDescriptorAtIndex(qsizetype index) const;
    // Replaces the item at index, or appends at 0 or one past the end.
    void insertDescriptor(const NSAppleEventDescriptorPtr &descriptor, qsizetype index);

private:
    struct Private {};

public:
    NSAppleEventDescriptor(Private, AEDesc &&desc); // for make_shared; use the factories

private:
    template <typename Value>
    Value coercedValue(DescType type) const;

    AEDesc m_desc;
};
