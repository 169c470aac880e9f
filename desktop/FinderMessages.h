#pragma once
// The events the `desktop finder` commands and the tests send to the
// desktop's Finder: the window suite's make, read and write, as any
// application sends them, and the stand-in desktop's own requests
// (desktop/finder/FinderControl.h).

#include "desktop/DescriptorValues.h"

#include <QString>

#include <optional>
#include <variant>

namespace desktop {

// The running Finder ("com.apple.finder"), if any.
std::optional<ProcessSerialNumber> finderProcess();

// {form indx, want brow, seld index, from null}, typed "obj ".
AEDesc finderWindowSpecifier(qint32 index);
// {form prop, want prop, seld type property, from window 1}, typed "obj ".
AEDesc frontWindowPropertySpecifier(FourCharCode property);

AppleEvent makeFinderWindowEvent(const ProcessSerialNumber &finder);
// "getd" of the front window's property; the target asks for an "alis".
AppleEvent getFrontWindowPropertyEvent(const ProcessSerialNumber &finder, FourCharCode property);
AppleEvent setFrontWindowPropertyEvent(const ProcessSerialNumber &finder, FourCharCode property, const AEDesc &value);
AppleEvent standInEvent(const ProcessSerialNumber &target, AEEventID eventID);

// Sends and waits; the reply, or the error of the send or of the handler.
std::variant<AppleEvent, OSErr> sendAndWait(const AppleEvent &event);

// The "furl" of a path.
AEDesc fileURLDesc(const QString &path);

} // namespace desktop
