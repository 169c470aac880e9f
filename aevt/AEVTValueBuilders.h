#pragma once
// The builders that make one value in one step: keyword markers for pair
// lists, and type, integer, enumeration, null, raw data and text descriptors.

#include "aevt/AEVTBuilderSlot.h"
#include "aevt/AEVTPairList.h"

#include <QByteArray>
#include <QString>

class AEVTKeyBuilder {
public:
    AEVTKeyMarker make(AEKeyword keyword) const;
    static void load();
};

class AEVTTypeBuilder {
public:
    NSAppleEventDescriptorPtr make(OSType code) const;
    static void load();
};

class AEVTIntBuilder {
public:
    // A boolean argument gives 1 or 0.
    NSAppleEventDescriptorPtr make(qint32 value) const;
    static void load();
};

class AEVTEnumBuilder {
public:
    NSAppleEventDescriptorPtr make(OSType code) const;
    static void load();
};

class AEVTDescNullBuilder {
public:
    NSAppleEventDescriptorPtr null() const;
    static void load();
};

class AEVTDataBuilder {
public:
    // The bytes unchanged, under any type the caller names.
    NSAppleEventDescriptorPtr make(DescType type, const QByteArray &data) const;
    static void load();
};

class AEVTStringBuilder {
public:
    NSAppleEventDescriptorPtr make(const QString &string) const;
    static void load();
};

namespace aevt {
extern constinit AEVTBuilderSlot<AEVTKeyBuilder> key;
extern constinit AEVTBuilderSlot<AEVTTypeBuilder> type;
extern constinit AEVTBuilderSlot<AEVTIntBuilder> integer;
extern constinit AEVTBuilderSlot<AEVTEnumBuilder> enumeration;
extern constinit AEVTBuilderSlot<AEVTDescNullBuilder> descNull;
extern constinit AEVTBuilderSlot<AEVTDataBuilder> data;
extern constinit AEVTBuilderSlot<AEVTStringBuilder> string;
} // namespace aevt
