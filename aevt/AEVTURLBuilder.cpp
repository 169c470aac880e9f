#include "aevt/AEVTURLBuilder.h"

constinit AEVTBuilderSlot<AEVTURLBuilder> aevt::url;

NSAppleEventDescriptorPtr AEVTURLBuilder::make(const QUrl &url) const
{
    // The fully encoded form escapes whitespace (and any other character a URL
    // cannot hold) as UTF-8 percent escapes.
    const QByteArray bytes = url.toEncoded();
    if (bytes.isEmpty())
        return nullptr;
    AEDesc desc;
    if (AECreateDesc(typeFileURL, bytes, desc) != noErr)
        return nullptr;
    return NSAppleEventDescriptor::initWithAEDescNoCopy(std::move(desc));
}

void AEVTURLBuilder::load()
{
    aevt::url.registerClass(aevt::classObject<AEVTURLBuilder>);
}

namespace {
const bool loaded = (AEVTURLBuilder::load(), true);
}
