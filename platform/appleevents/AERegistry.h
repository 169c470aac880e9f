#pragma once
// The codes of the Apple Event standard suites that object specifiers and the
// window events use, shared by every sender and receiver on the desktop.

#include "platform/foundation/MacTypes.h"

// The required suite: what every application answers.
constexpr AEEventClass kCoreEventClass = fourCharCode("aevt");
constexpr AEEventID kAEOpenApplication = fourCharCode("oapp");
constexpr AEEventID kAEReopenApplication = fourCharCode("rapp");
constexpr AEEventID kAEQuitApplication = fourCharCode("quit");
constexpr AEEventID kAEAnswer = fourCharCode("ansr");

// Bringing an application to the front.
constexpr AEEventClass kAEMiscStandards = fourCharCode("misc");
constexpr AEEventID kAEActivate = fourCharCode("actv");

// Core suite events.
constexpr AEEventClass kAECoreSuite = fourCharCode("core");
constexpr AEEventID kAECreateElement = fourCharCode("crel");
constexpr AEEventID kAEGetData = fourCharCode("getd");
constexpr AEEventID kAESetData = fourCharCode("setd");

// Parameters of those events.
constexpr AEKeyword keyAEObjectClass = fourCharCode("kocl");
constexpr AEKeyword keyAEData = fourCharCode("data");
constexpr AEKeyword keyAERequestedType = fourCharCode("rtyp");

// The four entries of an object specifier.
constexpr AEKeyword keyAEKeyForm = fourCharCode("form");
constexpr AEKeyword keyAEDesiredClass = fourCharCode("want");
constexpr AEKeyword keyAEKeyData = fourCharCode("seld");
constexpr AEKeyword keyAEContainer = fourCharCode("from");

constexpr FourCharCode formAbsolutePosition = fourCharCode("indx");
constexpr FourCharCode formPropertyID = fourCharCode("prop");
constexpr DescType cProperty = fourCharCode("prop");

constexpr DescType typeAlias = fourCharCode("alis");

// Errors a receiver reports in its reply.
constexpr OSErr errAENotAnObjSpec = -1727;
constexpr OSErr errAENoSuchObject = -1728;
constexpr OSErr errAEEventFailed = -10000;
constexpr OSErr errAECantHandleClass = -10010;
