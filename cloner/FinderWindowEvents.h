#pragma once
// The Apple Events with which Frestle reads the frontmost Finder window and
// sets up its copy: make a new window, and read ("getd") or write ("setd") one
// property of the window of index 1. Every event is written with the event
// builder and addressed to the Finder's serial number; each builds its own
// object specifiers.

#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/FinderRegistry.h"
#include "platform/appleevents/NSAppleEventDescriptor.h"
#include "platform/foundation/MacTypes.h"

#include <QString>

// "core"/"crel" with one parameter, "kocl" = type "brow".
NSAppleEventDescriptorPtr finderWindowMakeNewEvent(ProcessSerialNumber finder);

// "core"/"getd" with "----" = the property of the front window; the target's
// read also asks for an alias ("rtyp" = type "alis").
NSAppleEventDescriptorPtr finderWindowGetEvent(ProcessSerialNumber finder, DescType property);

// "core"/"setd" with "data" = the value, then "----" = the property of the
// front window. Nil when the value could not be made (a path that gives no
// file URL), so that nothing is sent.
NSAppleEventDescriptorPtr finderWindowSetViewEvent(ProcessSerialNumber finder, OSType view);
NSAppleEventDescriptorPtr finderWindowSetToolbarVisibleEvent(ProcessSerialNumber finder, bool visible);
NSAppleEventDescriptorPtr finderWindowSetSidebarWidthEvent(ProcessSerialNumber finder, qint32 width);
NSAppleEventDescriptorPtr finderWindowSetBoundsEvent(ProcessSerialNumber finder, QDRect bounds);
NSAppleEventDescriptorPtr finderWindowSetTargetEvent(ProcessSerialNumber finder, const QString &path);
