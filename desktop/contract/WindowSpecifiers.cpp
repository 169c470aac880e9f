/*
 * Writes and reads the two nested specifiers of the window events: a window by its index, and a
 * property whose container is such a window. Reading goes from the outside in, with
 * readPropertySpecifier handing its container to readWindowSpecifier. Both readers fill their
 * output only on success, so a caller's value stays as it was after an error.
 */
#include "desktop/contract/WindowSpecifiers.h"

#include "desktop/contract/ObjectSpecifiers.h"
#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/DescriptorValues.h"
#include "platform/appleevents/FinderRegistry.h"

namespace desktop::contract {

using platform::scalarOf;
using platform::valueDesc;

AEDesc windowSpecifier(qint32 index)
{
    return objectSpecifier(formAbsolutePosition, cFinderWindow, valueDesc(typeSInt32, index), AEDesc());
}

AEDesc windowPropertySpecifier(qint32 index, DescType property)
{
    return objectSpecifier(formPropertyID, cProperty, valueDesc(typeType, property), windowSpecifier(index));
}

// The index is not checked against the open windows: 0 or a negative number passes, and the caller
// must look it up.
OSErr readWindowSpecifier(const AEDesc &specifier, qint32 &index)
{
    const std::optional<SpecifierEntries> entries = specifierEntries(specifier);
    if (!entries || entries->form != formAbsolutePosition || entries->container.descriptorType != typeNull)
        return errAENotAnObjSpec;
    // Tested after the form and container, so the class error means a well-formed specifier of
    // something other than a Finder window.
    if (entries->want != cFinderWindow)
        return errAECantHandleClass;
    const std::optional<qint32> n = scalarOf<qint32>(entries->keyData, typeSInt32);
    if (!n)
        return errAENotAnObjSpec;
    index = *n;
    return noErr;
}

OSErr readPropertySpecifier(const AEDesc &specifier, PropertyReference &reference)
{
    const std::optional<SpecifierEntries> entries = specifierEntries(specifier);
    if (!entries || entries->form != formPropertyID || entries->want != cProperty)
        return errAENotAnObjSpec;
    const std::optional<DescType> property = scalarOf<DescType>(entries->keyData, typeType);
    if (!property)
        return errAENotAnObjSpec;
    // The container's own error is passed on, so a property of another class's object gives
    // errAECantHandleClass rather than a general complaint.
    if (const OSErr error = readWindowSpecifier(entries->container, reference.windowIndex))
        return error;
    reference.property = *property;
    return noErr;
}

} // namespace desktop::contract
