#pragma once
// Object specifiers in general: a record typed "obj " with the four entries
// "form" (an "enum"), "want" (a "type"), "seld" and "from". The Finder's
// window specifiers and the specifiers scripts send are built and read
// through these.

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

} // namespace desktop::contract
