/*
 * Each builder here is a stateless front for one descriptor factory call, apart from the key
 * builder, which makes a plain marker for pair lists. Callers reach them through slots that one
 * initializer at the end of the file fills as the program loads. A slot is null until then, so
 * code that runs during static initialization elsewhere can't count on it.
 */
#include "aevt/AEVTValueBuilders.h"

// constinit gives the slots their null state before any dynamic initialization runs, so a builder
// registered early is not wiped later.
constinit AEVTBuilderSlot<AEVTKeyBuilder> aevt::key;
constinit AEVTBuilderSlot<AEVTTypeBuilder> aevt::type;
constinit AEVTBuilderSlot<AEVTIntBuilder> aevt::integer;
constinit AEVTBuilderSlot<AEVTEnumBuilder> aevt::enumeration;
constinit AEVTBuilderSlot<AEVTDescNullBuilder> aevt::descNull;
constinit AEVTBuilderSlot<AEVTDataBuilder> aevt::data;
constinit AEVTBuilderSlot<AEVTStringBuilder> aevt::string;

AEVTKeyMarker AEVTKeyBuilder::make(AEKeyword keyword) const
{
    // A marker instead of a descriptor lets setPairs tell a keyword from a value by its type.
    return {keyword};
}

NSAppleEventDescriptorPtr AEVTTypeBuilder::make(OSType code) const
{
    return NSAppleEventDescriptor::descriptorWithTypeCode(code);
}

NSAppleEventDescriptorPtr AEVTIntBuilder::make(qint32 value) const
{
    return NSAppleEventDescriptor::descriptorWithInt32(value);
}

NSAppleEventDescriptorPtr AEVTEnumBuilder::make(OSType code) const
{
    return NSAppleEventDescriptor::descriptorWithEnumCode(code);
}

NSAppleEventDescriptorPtr AEVTDescNullBuilder::null() const
{
    return NSAppleEventDescriptor::nullDescriptor();
}

NSAppleEventDescriptorPtr AEVTDataBuilder::make(DescType type, const QByteArray &data) const
{
    return NSAppleEventDescriptor::descriptorWithDescriptorType(type, data);
}

NSAppleEventDescriptorPtr AEVTStringBuilder::make(const QString &string) const
{
    return NSAppleEventDescriptor::descriptorWithString(string);
}

// Each class fills its own slot, as if the runtime had called its load.
void AEVTKeyBuilder::load()
{
    aevt::key.registerClass(aevt::classObject<AEVTKeyBuilder>);
}

void AEVTTypeBuilder::load()
{
    aevt::type.registerClass(aevt::classObject<AEVTTypeBuilder>);
}

void AEVTIntBuilder::load()
{
    aevt::integer.registerClass(aevt::classObject<AEVTIntBuilder>);
}

void AEVTEnumBuilder::load()
{
    aevt::enumeration.registerClass(aevt::classObject<AEVTEnumBuilder>);
}

void AEVTDescNullBuilder::load()
{
    aevt::descNull.registerClass(aevt::classObject<AEVTDescNullBuilder>);
}

void AEVTDataBuilder::load()
{
    aevt::data.registerClass(aevt::classObject<AEVTDataBuilder>);
}

void AEVTStringBuilder::load()
{
    aevt::string.registerClass(aevt::classObject<AEVTStringBuilder>);
}

namespace {
// The comma operator runs the loads from left to right, and the closing true gives the constant
// its value.
const bool loaded = (AEVTKeyBuilder::load(), AEVTTypeBuilder::load(), AEVTIntBuilder::load(),
                     AEVTEnumBuilder::load(), AEVTDescNullBuilder::load(), AEVTDataBuilder::load(),
                     AEVTStringBuilder::load(), true);
}
