#pragma once
// Window snapshots for the stand-in desktop's screenshots. Without a real
// display no process can see another's windows, so each GUI application
// renders its own on request and the desktop composites them. The request is
// an event of the stand-in desktop's own class, "sdsk"/"snap"; its reply's
// direct object is a list, front to back, of one record per visible window:
// kSnapshotBoundsKey ("qdrt": the window's global bounds, top left of the
// main screen, y down), kSnapshotTitleKey ("utxt") and kSnapshotImageKey
// ("PNGf": the window's contents rendered at its size).

#include "platform/appleevents/AEDesc.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <functional>

class QWidget;

namespace platform {

// The stand-in desktop's own event class, for requests that have no Mac
// counterpart.
constexpr AEEventClass kStandInEventClass = fourCharCode("sdsk");
constexpr AEEventID kSnapshotEventID = fourCharCode("snap");

constexpr AEKeyword kSnapshotBoundsKey = fourCharCode("pbnd");
constexpr AEKeyword kSnapshotTitleKey = fourCharCode("pnam");
constexpr AEKeyword kSnapshotImageKey = fourCharCode("PNGf");
constexpr FourCharCode typePNG = fourCharCode("PNGf");

// Answers the snapshot request with the windows that windowsFrontToBack
// gives (hidden ones are left out); by default the visible top-level windows
// with the active one first. The application main routine installs the
// default for every GUI application; one that keeps its own window order
// installs its own from applicationDidFinishLaunching.
void installWindowSnapshotHandler(std::function<QList<QWidget *>()> windowsFrontToBack = {});

struct WindowSnapshot {
    QRect bounds; // global, top left of the main screen, y down
    QString title;
    QByteArray png; // as the application sent it; see windowSnapshotImage
};

// The windows of a snapshot reply, front to back; records that are not
// snapshots are left out. The images stay compressed: another application's
// PNG may claim any size, so it is decoded only by windowSnapshotImage.
QList<WindowSnapshot> windowSnapshotsOfReply(const AppleEvent &reply);

// The part of the window's image inside part (in the window's own
// coordinates, 0,0 its top left), decoded; a null image when the PNG does
// not decode or is not exactly the size of the window's bounds. Decoding
// costs at most 4 bytes a point of the window.
QImage windowSnapshotImage(const WindowSnapshot &snapshot, const QRect &part);

} // namespace platform
