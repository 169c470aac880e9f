#pragma once
// The object specifiers that scripts send to the desktop's applications
// (platform/appleevents/ScriptingRegistry.h), built and read in one place:
// a property of the application, System Preferences' panes by name and the
// Finder's information window of an item. Each is a record typed "obj " with
// the four entries "form", "want", "seld" and "from"; a reader checks every
// entry and gives nothing for anything else.

#include "desktop/contract/ObjectSpecifiers.h"
#include "platform/appleevents/AEDesc.h"

#include <QString>

#include <optional>

namespace desktop::contract {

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
