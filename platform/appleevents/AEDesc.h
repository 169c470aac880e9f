#pragma once
// Apple Event descriptors: a descriptor type and its content, held by value.
// The content is one of four kinds (plain bytes, a list, a keyword record or an
// Apple Event); the descriptor type is a label on it, so a record can carry any
// type a caller coerces it to ("obj " for an object specifier). Copying a
// descriptor copies the whole tree, as AEDuplicateDesc does on the Mac.

#include "platform/foundation/MacTypes.h"

#include <QByteArray>
#include <QByteArrayView>

#include <variant>
#include <vector>

using AEReturnID = qint16;
using AETransactionID = qint32;

// Descriptor types this layer gives a meaning to.
constexpr DescType typeNull = fourCharCode("null");
constexpr DescType typeType = fourCharCode("type");
constexpr DescType typeEnumerated = fourCharCode("enum");
constexpr DescType typeSInt16 = fourCharCode("shor");
constexpr DescType typeSInt32 = fourCharCode("long");
constexpr DescType typeIEEE64BitFloatingPoint = fourCharCode("doub");
constexpr DescType typeBoolean = fourCharCode("bool");
constexpr DescType typeTrue = fourCharCode("true");
constexpr DescType typeFalse = fourCharCode("fals");
constexpr DescType typeChar = fourCharCode("TEXT");
constexpr DescType typeUnicodeText = fourCharCode("utxt");
constexpr DescType typeFileURL = fourCharCode("furl");
constexpr DescType typeProcessSerialNumber = fourCharCode("psn ");
constexpr DescType typeAEList = fourCharCode("list");
constexpr DescType typeAERecord = fourCharCode("reco");
constexpr DescType typeAppleEvent = fourCharCode("aevt");
constexpr DescType typeObjectSpecifier = fourCharCode("obj ");
constexpr DescType typeWildCard = fourCharCode("****");

// Keywords of parameters and attributes.
constexpr AEKeyword keyDirectObject = fourCharCode("----");
constexpr AEKeyword keyErrorNumber = fourCharCode("errn");
constexpr AEKeyword keyErrorString = fourCharCode("errs");
constexpr AEKeyword keyAddressAttr = fourCharCode("addr");
constexpr AEKeyword keyEventClassAttr = fourCharCode("evcl");
constexpr AEKeyword keyEventIDAttr = fourCharCode("evid");
constexpr AEKeyword keyReturnIDAttr = fourCharCode("rtid");
constexpr AEKeyword keyTransactionIDAttr = fourCharCode("tran");

constexpr AEReturnID kAutoGenerateReturnID = -1;
constexpr AETransactionID kAnyTransactionID = 0;

struct AEDesc;
struct AEKeyDesc;

namespace platform {

using AEItems = std::vector<AEDesc>;
using AEEntries = std::vector<AEKeyDesc>; // in order; AEPutParamDesc keeps each keyword once

// What an Apple Event holds besides its parameters. The target address is a
// plain descriptor (a process serial number, or "null" for no target), which
// is all the transport needs to route an event.
struct AEEventContent {
    AEEventClass eventClass = 0;
    AEEventID eventID = 0;
    DescType addressType = typeNull;
    QByteArray address;
    AEReturnID returnID = kAutoGenerateReturnID;
    AETransactionID transactionID = kAnyTransactionID;
    AEEntries parameters;

    friend bool operator==(const AEEventContent &, const AEEventContent &) = default;
};

// The variant's index is the wire form's kind number, so the order is fixed.
using AEContent = std::variant<QByteArray, AEItems, AEEntries, AEEventContent>;

} // namespace platform

struct AEDesc {
    DescType descriptorType = typeNull;
    platform::AEContent content;

    friend bool operator==(const AEDesc &, const AEDesc &) = default;
};

struct AEKeyDesc {
    AEKeyword descKey = 0;
    AEDesc descContent;

    friend bool operator==(const AEKeyDesc &, const AEKeyDesc &) = default;
};

// The Mac's names for the roles a descriptor plays.
using AEAddressDesc = AEDesc;
using AEDescList = AEDesc;
using AERecord = AEDesc;
using AppleEvent = AEDesc;

// A descriptor of the given type holding a copy of the bytes. Lists, records
// and events are made with their own operations: errAEWrongDataType for those
// types.
OSErr AECreateDesc(DescType typeCode, QByteArrayView data, AEDesc &result);

// An empty list, or an empty record ("reco") when isRecord.
OSErr AECreateList(bool isRecord, AEDescList &result);

// An event with no parameters. A null target pointer gives a "null" address;
// a target that is not plain bytes (a list, say) is errAEWrongDataType.
OSErr AECreateAppleEvent(AEEventClass eventClass, AEEventID eventID, const AEAddressDesc *target,
                         AEReturnID returnID, AETransactionID transactionID, AppleEvent &result);

// Leaves the descriptor a "null" one with no content.
OSErr AEDisposeDesc(AEDesc &desc);

// Items of a list, or entries of a record; errAEWrongDataType for anything else.
OSErr AECountItems(const AEDescList &list, qsizetype &count);

// The index-th (from 1) item of a list or entry value of a record. The keyword
// pointer, when given, receives the entry's keyword ("****" for a list item).
OSErr AEGetNthDesc(const AEDescList &list, qsizetype index, AEKeyword *keyword, AEDesc &result);

// Replaces the index-th item of a list, or appends when index is 0 or one past
// the end; errAEIllegalIndex for any other index.
OSErr AEPutDesc(AEDescList &list, qsizetype index, const AEDesc &desc);

// Sets a parameter of an event or an entry of a record (or coerced record). A
// keyword already there keeps its place and gets the new value.
OSErr AEPutParamDesc(AERecord &record, AEKeyword keyword, const AEDesc &desc);

// The parameter or entry under the keyword, coerced to desiredType unless that
// is typeWildCard; errAEDescNotFound when there is none.
OSErr AEGetParamDesc(const AERecord &record, AEKeyword keyword, DescType desiredType,
                     AEDesc &result);

// An event's attribute: its address (keyAddressAttr), class and ID ("type"),
// return ID ("shor") or transaction ID ("long").
OSErr AEGetAttributeDesc(const AppleEvent &event, AEKeyword keyword, AEDesc &result);
