#include "aevt/AEVTPairList.h"

namespace aevt {

bool setPairs(NSAppleEventDescriptor &target, AEVTPairList pairs)
{
    for (auto slot = pairs.begin(); slot != pairs.end() && !slot->isNil(); slot += 2) {
        const AEVTKeyMarker *keyword = slot->keyMarker();
        const auto value = slot + 1;
        // A nil value would leave the parameter out silently; the caller's
        // event would then do something else than asked, so nothing is built.
        if (!keyword || value == pairs.end() || !value->descriptor())
            return false;
        target.setDescriptor(*value->descriptor(), keyword->unsignedIntValue);
    }
    return true;
}

} // namespace aevt
