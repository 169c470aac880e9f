#pragma once
// The object specifiers of the Finder's window events, built and read in one
// place: a window by index, {form "indx", want "brow", seld N, from null},
// and a property of it, {form "prop", want "prop", seld type P, from the
// window's specifier}, each a record typed "obj ".

#include "platform/appleevents/AEDesc.h"

namespace desktop::contract {

AEDesc windowSpecifier(qint32 index);
AEDesc windowPropertySpecifier(qint32 index, DescType property);

struct PropertyReference {
    qint32 windowIndex = 0;
    DescType property = 0;
};

// The index a window specifier names. errAENotAnObjSpec for a malformed
// specifier, errAECantHandleClass for another class than Finder windows.
OSErr readWindowSpecifier(const AEDesc &specifier, qint32 &index);

// The window and property a property specifier names, with the errors of
// readWindowSpecifier.
OSErr readPropertySpecifier(const AEDesc &specifier, PropertyReference &reference);

} // namespace desktop::contract
