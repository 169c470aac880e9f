#pragma once
// Builds a file URL descriptor ("furl") from a URL.

#include "aevt/AEVTBuilderSlot.h"
#include "platform/appleevents/NSAppleEventDescriptor.h"

#include <QUrl>

class AEVTURLBuilder {
public:
    // The URL's text in UTF-8 with whitespace percent-escaped. Nil, without a
    // log line, when the URL gives no text or the descriptor cannot be made.
    NSAppleEventDescriptorPtr make(const QUrl &url) const;

    static void load();
};

namespace aevt {
extern constinit AEVTBuilderSlot<AEVTURLBuilder> url;
}
