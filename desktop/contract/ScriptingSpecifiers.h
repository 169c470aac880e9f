#pragma once
// The object specifiers that scripts send to the desktop's applications
// (platform/appleevents/ScriptingRegistry.h), built and read in one place:
// a property of the application, System Preferences' panes by name and the
// Finder's information window of an item. Each is a record typed "obj " with
// the four entries "form", "want", "seld" and "from"; a reader checks every
// entry and gives nothing for anything else.

#include "platform/appleevents/AEDesc.h"

#include <QString>

#include <optional>

namespace desktop::contract {

AEDesc objectSpecifier(FourCharCode form, DescType want, const AEDesc &keyData, const AEDesc &container);

struct SpecifierEntries {
    FourCharCode form = 0;
    DescType want = 0;
    AEDesc keyData;
    AEDesc container;
};
// A record typed "obj " with all four entries, "form" an "enum" and "want"
// a "type".
std::optional<SpecifierEntries> specifierEntries(const AEDesc &specifier);

// The text of a "utxt" (UTF-16) or "TEXT" (UTF-8) descriptor.
std::optional<QString> textOfDesc(const AEDesc &desc);

// {form "prop", want "prop", seld type P, from null}.
AEDesc applicationPropertySpecifier(DescType property);
std::optional<DescType> applicationPropertyOf(const AEDesc &specifier);

// {form "name", want "xppb", seld "utxt" name, from null}.
AEDesc paneSpecifier(const QString &name);
std::optional<QString> paneNameOf(const AEDesc &specifier);

// {form "prop", want "prop", seld type "iwnd", from the item}.
AEDesc informationWindowSpecifier(const AEDesc &item);
std::optional<AEDesc> itemOfInformationWindowSpecifier(const AEDesc &specifier);

} // namespace desktop::contract
