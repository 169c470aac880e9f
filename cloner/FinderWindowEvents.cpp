/*
 * Builds the events by nesting descriptors: the front window's specifier is the container of a
 * property specifier, which in turn is the direct object of a read or write. Nothing is sent or
 * kept here. Each event is bound to the serial number passed in, so a caller that reuses one must
 * discard it when the Finder changes.
 */
#include "cloner/FinderWindowEvents.h"

#include "aevt/AEVTBuilder.h"
#include "aevt/AEVTRecordBuilder.h"
#include "aevt/AEVTURLBuilder.h"
#include "aevt/AEVTValueBuilders.h"

#include <QUrl>

namespace {

// Finder window 1, the frontmost one, of the application itself.
NSAppleEventDescriptorPtr frontWindowSpecifier()
{
    // The list alternates key and value and is closed by endOfList. Absolute positions count from
    // 1 at the front, so the same specifier means another window once a new one opens.
    return aevt::record->make(typeObjectSpecifier,
        {aevt::key->make(keyAEKeyForm), aevt::enumeration->make(formAbsolutePosition),
         aevt::key->make(keyAEDesiredClass), aevt::type->make(cFinderWindow),
         aevt::key->make(keyAEKeyData), aevt::integer->make(1),
         aevt::key->make(keyAEContainer), aevt::descNull->null(),
         aevt::endOfList});
}

NSAppleEventDescriptorPtr propertySpecifier(DescType property)
{
    // With pBounds this reads from the inside out as: the application, its window 1, that window's
    // bounds.
    return aevt::record->make(typeObjectSpecifier,
        {aevt::key->make(keyAEKeyForm), aevt::enumeration->make(formPropertyID),
         aevt::key->make(keyAEDesiredClass), aevt::type->make(cProperty),
         aevt::key->make(keyAEKeyData), aevt::type->make(property),
         aevt::key->make(keyAEContainer), frontWindowSpecifier(),
         aevt::endOfList});
}

NSAppleEventDescriptorPtr setEvent(ProcessSerialNumber finder, DescType property,
                                   const NSAppleEventDescriptorPtr &value)
{
    // The one shape shared by all writes. Callers must pair the property with a value of the kind
    // the Finder takes for it.
    return aevt::event->classIdTarget(kAECoreSuite, kAESetData, finder,
        {aevt::key->make(keyAEData), value,
         aevt::key->make(keyDirectObject), propertySpecifier(property),
         aevt::endOfList});
}

} // namespace

NSAppleEventDescriptorPtr finderWindowMakeNewEvent(ProcessSerialNumber finder)
{
    // Only the class is named, so folder, view and size are the Finder's choice until the separate
    // writes replace them.
    return aevt::event->classIdTarget(kAECoreSuite, kAECreateElement, finder,
        {aevt::key->make(keyAEObjectClass), aevt::type->make(cFinderWindow),
         aevt::endOfList});
}

NSAppleEventDescriptorPtr finderWindowGetEvent(ProcessSerialNumber finder, DescType property)
{
    // The alias has to be requested because targetAliasOfReply() accepts no other type.
    if (property == pTarget) {
        return aevt::event->classIdTarget(kAECoreSuite, kAEGetData, finder,
            {aevt::key->make(keyDirectObject), propertySpecifier(property),
             aevt::key->make(keyAERequestedType), aevt::type->make(typeAlias),
             aevt::endOfList});
    }
    return aevt::event->classIdTarget(kAECoreSuite, kAEGetData, finder,
        {aevt::key->make(keyDirectObject), propertySpecifier(property),
         aevt::endOfList});
}

NSAppleEventDescriptorPtr finderWindowSetViewEvent(ProcessSerialNumber finder, OSType view)
{
    // The view is an enumeration code both ways, so the code that was read goes back unchanged.
    return setEvent(finder, pView, aevt::enumeration->make(view));
}

// Reading and writing differ: toolbarVisibleOfReply() accepts only a boolean, while this sends 1
// for true and 0 for false.
NSAppleEventDescriptorPtr finderWindowSetToolbarVisibleEvent(ProcessSerialNumber finder, bool visible)
{
    // The Finder takes a number here, not a boolean descriptor.
    return setEvent(finder, pToolbarVisible, aevt::integer->make(visible));
}

NSAppleEventDescriptorPtr finderWindowSetSidebarWidthEvent(ProcessSerialNumber finder, qint32 width)
{
    return setEvent(finder, pSidebarWidth, aevt::integer->make(width));
}

NSAppleEventDescriptorPtr finderWindowSetBoundsEvent(ProcessSerialNumber finder, QDRect bounds)
{
    // The rectangle travels as raw typeQDRectangle data, the same type boundsOfReply() demands.
    return setEvent(finder, pBounds, aevt::data->make(typeQDRectangle, platform::qdRectData(bounds)));
}

NSAppleEventDescriptorPtr finderWindowSetTargetEvent(ProcessSerialNumber finder, const QString &path)
{
    return setEvent(finder, pTarget, aevt::url->make(QUrl::fromLocalFile(path)));
}
