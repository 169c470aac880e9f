#include "desktop/contract/WindowSpecifiers.h"

#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/DescriptorValues.h"
#include "platform/appleevents/FinderRegistry.h"

namespace desktop::contract {

namespace {

using platform::entryOf;
using platform::scalarOf;
using platform::valueDesc;

AEDesc objectSpecifier(FourCharCode form, DescType want, const AEDesc &seld, const AEDesc &from)
{
    AERecord specifier;
    AECreateList(true, specifier);
    AEPutParamDesc(specifier, keyAEKeyForm, valueDesc(typeEnumerated, form));
    AEPutParamDesc(specifier, keyAEDesiredClass, valueDesc(typeType, want));
    AEPutParamDesc(specifier, keyAEKeyData, seld);
    AEPutParamDesc(specifier, keyAEContainer, from);
    specifier.descriptorType = typeObjectSpecifier;
    return specifier;
}

struct SpecifierEntries {
    AEDesc form, want, seld, from;
};

std::optional<SpecifierEntries> entriesOf(const AEDesc &specifier)
{
    if (specifier.descriptorType != typeObjectSpecifier)
        return std::nullopt;
    std::optional<AEDesc> form = entryOf(specifier, keyAEKeyForm);
    std::optional<AEDesc> want = entryOf(specifier, keyAEDesiredClass);
    std::optional<AEDesc> seld = entryOf(specifier, keyAEKeyData);
    std::optional<AEDesc> from = entryOf(specifier, keyAEContainer);
    if (!form || !want || !seld || !from)
        return std::nullopt;
    return SpecifierEntries{std::move(*form), std::move(*want), std::move(*seld), std::move(*from)};
}

} // namespace

AEDesc windowSpecifier(qint32 index)
{
    return objectSpecifier(formAbsolutePosition, cFinderWindow, valueDesc(typeSInt32, index), AEDesc());
}

AEDesc windowPropertySpecifier(qint32 index, DescType property)
{
    return objectSpecifier(formPropertyID, cProperty, valueDesc(typeType, property), windowSpecifier(index));
}

OSErr readWindowSpecifier(const AEDesc &specifier, qint32 &index)
{
    const std::optional<SpecifierEntries> entries = entriesOf(specifier);
    if (!entries || scalarOf<FourCharCode>(entries->form, typeEnumerated) != formAbsolutePosition
        || entries->from.descriptorType != typeNull)
        return errAENotAnObjSpec;
    if (scalarOf<DescType>(entries->want, typeType) != cFinderWindow)
        return errAECantHandleClass;
    const std::optional<qint32> n = scalarOf<qint32>(entries->seld, typeSInt32);
    if (!n)
        return errAENotAnObjSpec;
    index = *n;
    return noErr;
}

OSErr readPropertySpecifier(const AEDesc &specifier, PropertyReference &reference)
{
    const std::optional<SpecifierEntries> entries = entriesOf(specifier);
    if (!entries || scalarOf<FourCharCode>(entries->form, typeEnumerated) != formPropertyID
        || scalarOf<DescType>(entries->want, typeType) != cProperty)
        return errAENotAnObjSpec;
    const std::optional<DescType> property = scalarOf<DescType>(entries->seld, typeType);
    if (!property)
        return errAENotAnObjSpec;
    if (const OSErr error = readWindowSpecifier(entries->from, reference.windowIndex))
        return error;
    reference.property = *property;
    return noErr;
}

} // namespace desktop::contract
