#pragma once
// The Finder's own codes: its suite's events, the window class, the window
// properties and the values of the current view. Frestle sends them and the
// stand-in Finder answers them, so both read them from here.

#include "platform/appleevents/QDRectangles.h"
#include "platform/foundation/MacTypes.h"

#include <QString>

// The Finder is the one application with this bundle identifier.
inline const QString kFinderBundleIdentifier = QStringLiteral("com.apple.finder");

constexpr AEEventClass kAEFinderSuite = fourCharCode("fndr");
constexpr AEEventID kAEUpdate = fourCharCode("fupd");

constexpr DescType cFinderWindow = fourCharCode("brow");

constexpr DescType pView = fourCharCode("pvew");
constexpr DescType pToolbarVisible = fourCharCode("tbvi");
constexpr DescType pSidebarWidth = fourCharCode("sbwi");
constexpr DescType pBounds = fourCharCode("pbnd");
constexpr DescType pTarget = fourCharCode("fvtg");

constexpr FourCharCode kIconView = fourCharCode("icnv");
constexpr FourCharCode kListView = fourCharCode("lsvw");
constexpr FourCharCode kColumnView = fourCharCode("clvw");
constexpr FourCharCode kFlowView = fourCharCode("flvw");
