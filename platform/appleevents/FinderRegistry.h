#pragma once
// The Finder's own codes: its suite's events, the window class, the window
// properties and the values of the current view. Frestle sends them and the
// stand-in Finder answers them, so both read them from here.

#include "platform/foundation/MacTypes.h"

constexpr AEEventClass kAEFinderSuite = fourCharCode("fndr");
constexpr AEEventID kAEUpdate = fourCharCode("fupd");

constexpr DescType cFinderWindow = fourCharCode("brow");

constexpr DescType pView = fourCharCode("pvew");
constexpr DescType pToolbarVisible = fourCharCode("tbvi");
constexpr DescType pSidebarWidth = fourCharCode("sbwi");
constexpr DescType pBounds = fourCharCode("pbnd");
constexpr DescType pTarget = fourCharCode("fvtg");

// A window's bounds travel as the 8 bytes of a QuickDraw rectangle.
constexpr DescType typeQDRectangle = fourCharCode("qdrt");

constexpr FourCharCode kIconView = fourCharCode("icnv");
constexpr FourCharCode kListView = fourCharCode("lsvw");
constexpr FourCharCode kColumnView = fourCharCode("clvw");
constexpr FourCharCode kFlowView = fourCharCode("flvw");
