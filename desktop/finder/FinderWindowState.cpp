/*
 * Tells the four known view codes from every other code.
 */
#include "desktop/finder/FinderWindowState.h"

namespace finder {

bool isFinderView(FourCharCode view)
{
    return view == kIconView || view == kListView || view == kColumnView || view == kFlowView;
}

} // namespace finder
