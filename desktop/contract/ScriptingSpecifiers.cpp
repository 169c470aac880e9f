#include "desktop/contract/ScriptingSpecifiers.h"

#include "platform/appleevents/AECoercion.h"
#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/DescriptorValues.h"
#include "platform/appleevents/ScriptingRegistry.h"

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
    return SpecifierEntries{*formCode, *wantCode, std::move(*keyData), std::move(*container)};
}

std::optional<QString> textOfDesc(const AEDesc &desc)
{
    AEDesc text;
    if (AECoerceDesc(desc, typeUnicodeText, text) != noErr)
        return std::nullopt;
    const auto *bytes = std::get_if<QByteArray>(&text.content);
    if (!bytes || bytes->size() % 2 != 0)
        return std::nullopt;
    return QString(reinterpret_cast<const QChar *>(bytes->constData()), bytes->size() / 2);
}

AEDesc applicationPropertySpecifier(DescType property)
{
    return objectSpecifier(formPropertyID, cProperty, valueDesc(typeType, property), AEDesc());
}

std::optional<DescType> applicationPropertyOf(const AEDesc &specifier)
{
    const std::optional<SpecifierEntries> entries = specifierEntries(specifier);
    if (!entries || entries->form != formPropertyID || entries->want != cProperty
        || entries->container.descriptorType != typeNull)
        return std::nullopt;
    return scalarOf<DescType>(entries->keyData, typeType);
}

AEDesc paneSpecifier(const QString &name)
{
    AEDesc text;
    AECreateDesc(typeUnicodeText, platform::unicodeTextData(name), text);
    return objectSpecifier(formName, cPreferencePane, text, AEDesc());
}

std::optional<QString> paneNameOf(const AEDesc &specifier)
{
    const std::optional<SpecifierEntries> entries = specifierEntries(specifier);
    if (!entries || entries->form != formName || entries->want != cPreferencePane
        || entries->container.descriptorType != typeNull)
        return std::nullopt;
    return textOfDesc(entries->keyData);
}

AEDesc informationWindowSpecifier(const AEDesc &item)
{
    return objectSpecifier(formPropertyID, cProperty, valueDesc(typeType, pInformationWindow), item);
}

std::optional<AEDesc> itemOfInformationWindowSpecifier(const AEDesc &specifier)
{
    std::optional<SpecifierEntries> entries = specifierEntries(specifier);
    if (!entries || entries->form != formPropertyID || entries->want != cProperty
        || scalarOf<DescType>(entries->keyData, typeType) != pInformationWindow)
        return std::nullopt;
    return std::move(entries->container);
}

} // namespace desktop::contract
