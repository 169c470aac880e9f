/*
 * Builds the specifiers scripts use for application properties, preference panes and information
 * windows, and recognises them again. Each reader first has specifierEntries check the record's
 * shape, then compares form, class and container or key with what its builder writes. A specifier
 * of another kind gives nothing, so a caller can try the readers one after another.
 */
#include "desktop/contract/ScriptingSpecifiers.h"

#include "platform/appleevents/AECoercion.h"
#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/DescriptorValues.h"
#include "platform/appleevents/ScriptingRegistry.h"

namespace desktop::contract {

using platform::scalarOf;
using platform::valueDesc;

AEDesc applicationPropertySpecifier(DescType property)
{
    return objectSpecifier(formPropertyID, cProperty, valueDesc(typeType, property), AEDesc());
}

// The property code comes back as it was sent, known or not; the caller decides which ones it
// supports.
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

// Leaves the container unchecked: applicationPropertySpecifier(pInformationWindow) passes too and
// gives a null descriptor as the item. The caller has to find out whether it names a file.
std::optional<AEDesc> itemOfInformationWindowSpecifier(const AEDesc &specifier)
{
    std::optional<SpecifierEntries> entries = specifierEntries(specifier);
    // An empty optional differs from any code, so key data that is not a type is refused by the
    // same comparison.
    if (!entries || entries->form != formPropertyID || entries->want != cProperty
        || scalarOf<DescType>(entries->keyData, typeType) != pInformationWindow)
        return std::nullopt;
    return std::move(entries->container);
}

} // namespace desktop::contract
