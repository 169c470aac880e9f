/*
 * Packs the four entries of an object specifier into a record and takes them apart again, for the
 * more special specifiers to build on. The reader checks the shape and the types of the two codes,
 * but not whether the codes make sense together. That is left to its callers, which compare form,
 * class and container with what they expect. Text in a descriptor is decoded here too.
 */
#include "desktop/contract/ObjectSpecifiers.h"

#include "platform/appleevents/AECoercion.h"
#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/DescriptorValues.h"

namespace desktop::contract {

using platform::entryOf;
using platform::scalarOf;
using platform::valueDesc;

AEDesc objectSpecifier(FourCharCode form, DescType want, const AEDesc &keyData, const AEDesc &container)
{
    AERecord specifier;
    AECreateList(true, specifier);
    AEPutParamDesc(specifier, keyAEKeyForm, valueDesc(typeEnumerated, form));
    AEPutParamDesc(specifier, keyAEDesiredClass, valueDesc(typeType, want));
    AEPutParamDesc(specifier, keyAEKeyData, keyData);
    AEPutParamDesc(specifier, keyAEContainer, container);
    // The entries go in while this is a plain record, and the type is changed last.
    // specifierEntries refuses a record that lacks this type.
    specifier.descriptorType = typeObjectSpecifier;
    return specifier;
}

std::optional<SpecifierEntries> specifierEntries(const AEDesc &specifier)
{
    if (specifier.descriptorType != typeObjectSpecifier)
        return std::nullopt;
    const std::optional<AEDesc> form = entryOf(specifier, keyAEKeyForm);
    const std::optional<AEDesc> want = entryOf(specifier, keyAEDesiredClass);
    std::optional<AEDesc> keyData = entryOf(specifier, keyAEKeyData);
    std::optional<AEDesc> container = entryOf(specifier, keyAEContainer);
    if (!form || !want || !keyData || !container)
        return std::nullopt;
    const std::optional<FourCharCode> formCode = scalarOf<FourCharCode>(*form, typeEnumerated);
    const std::optional<DescType> wantCode = scalarOf<DescType>(*want, typeType);
    if (!formCode || !wantCode)
        return std::nullopt;
    // The key data and the container stay descriptors, since how to read them depends on the form:
    // a number, a name or a property code, and a container that may be a specifier itself.
    return SpecifierEntries{*formCode, *wantCode, std::move(*keyData), std::move(*container)};
}

std::optional<QString> textOfDesc(const AEDesc &desc)
{
    AEDesc text;
    if (AECoerceDesc(desc, typeUnicodeText, text) != noErr)
        return std::nullopt;
    const auto *bytes = std::get_if<QByteArray>(&text.content);
    // UTF-16 takes two bytes a unit: 6 bytes make 3 units, while 5 would cut one in half and give
    // nothing.
    if (!bytes || bytes->size() % 2 != 0)
        return std::nullopt;
    return QString(reinterpret_cast<const QChar *>(bytes->constData()), bytes->size() / 2);
}

} // namespace desktop::contract
