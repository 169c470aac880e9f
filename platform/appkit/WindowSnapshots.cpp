/*
 * Carries window pictures from one application to another as Apple Events. On the answering side a
 * handler asks for the windows, drops null and hidden ones, and turns each of the rest into a
 * record of bounds, title and PNG, in the order given. On the asking side the reply is read back
 * into structs with the PNG still compressed, and pixels are decoded later, one wanted part at a
 * time. The writer and the reader must agree on the keys and on the rectangle's edges.
 */
#include "platform/appkit/WindowSnapshots.h"

#include "platform/appleevents/AEEventHandlers.h"
#include "platform/appleevents/NSAppleEventDescriptor.h"
#include "platform/appleevents/QDRectangles.h"

#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <limits>

namespace platform {

namespace {

// Puts the active window first and leaves the others in Qt's order, which is not a stacking order.
// Hidden windows are still in the list; the handler drops them.
QList<QWidget *> topLevelWindows()
{
    QList<QWidget *> windows = QApplication::topLevelWidgets();
    std::stable_partition(windows.begin(), windows.end(), [](const QWidget *window) { return window->isActiveWindow(); });
    return windows;
}

AEDesc snapshotRecord(QWidget &window)
{
    // QRect's right() and bottom() name the last point inside, while the record's edges lie one
    // past it. A 300 by 200 window at 10,20 has right() 309 and bottom() 219, and is sent as 310
    // and 220.
    const QRect geometry = window.geometry();
    const QDRect bounds = {qint16(geometry.top()), qint16(geometry.left()), qint16(geometry.bottom() + 1),
                           qint16(geometry.right() + 1)};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    window.grab().save(&buffer, "PNG");

    AERecord record;
    AECreateList(true, record);
    AEPutParamDesc(record, kSnapshotBoundsKey, qdRectDesc(bounds));
    AEPutParamDesc(record, kSnapshotTitleKey, NSAppleEventDescriptor::descriptorWithString(window.windowTitle())->aeDesc());
    AEDesc value;
    AECreateDesc(typePNG, png, value);
    AEPutParamDesc(record, kSnapshotImageKey, value);
    return record;
}

} // namespace

void installWindowSnapshotHandler(std::function<QList<QWidget *>()> windowsFrontToBack)
{
    if (!windowsFrontToBack)
        windowsFrontToBack = topLevelWindows;
    // The lambda keeps its own copy of the function, as it outlives this call, and asks it anew at
    // each request.
    AEInstallEventHandler(kStandInEventClass, kSnapshotEventID, [windowsFrontToBack](const AppleEvent &, AppleEvent &reply) {
        AEDescList list;
        AECreateList(false, list);
        for (QWidget *window : windowsFrontToBack()) {
            // Index 0 appends, so the list keeps the front to back order.
            if (window && window->isVisible())
                AEPutDesc(list, 0, snapshotRecord(*window));
        }
        return AEPutParamDesc(reply, keyDirectObject, list);
    });
}

QList<WindowSnapshot> windowSnapshotsOfReply(const AppleEvent &reply)
{
    AEDesc list;
    qsizetype count = 0;
    if (AEGetParamDesc(reply, keyDirectObject, typeAEList, list) != noErr || AECountItems(list, count) != noErr)
        return {};
    QList<WindowSnapshot> snapshots;
    // Apple Event lists count from 1.
    for (qsizetype i = 1; i <= count; ++i) {
        AEDesc record;
        AEDesc bounds;
        AEDesc title;
        AEDesc image;
        if (AEGetNthDesc(list, i, nullptr, record) != noErr
            || AEGetParamDesc(record, kSnapshotBoundsKey, typeWildCard, bounds) != noErr
            || AEGetParamDesc(record, kSnapshotImageKey, typePNG, image) != noErr)
            continue;
        const std::optional<QDRect> rect = qdRectOfDesc(bounds);
        const auto *png = std::get_if<QByteArray>(&image.content);
        if (!rect || !png)
            continue;
        // The result is not looked at: a record without a title still counts.
        AEGetParamDesc(record, kSnapshotTitleKey, typeWildCard, title);
        snapshots.append({QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1)),
                          NSAppleEventDescriptor::initWithAEDescNoCopy(std::move(title))->stringValue(), *png});
    }
    return snapshots;
}

QImage windowSnapshotImage(const WindowSnapshot &snapshot, const QRect &part)
{
    QBuffer buffer;
    buffer.setData(snapshot.png);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "PNG");
    // The header's size is read before any pixel: an image that is not the
    // window's is no snapshot of it, whatever it would cost to find out.
    if (snapshot.bounds.isEmpty() || reader.size() != snapshot.bounds.size())
        return {};
    // For a 300 by 200 window, a 100 by 100 part at 250,150 shrinks to 50 by 50.
    const QRect wanted = part.intersected(QRect(QPoint(0, 0), snapshot.bounds.size()));
    if (wanted.isEmpty())
        return {};
    // Room for the whole image and no more (QImageReader counts in MiB).
    const qint64 bytes = qint64(snapshot.bounds.width()) * snapshot.bounds.height() * 4;
    // A 1000 by 500 window needs 2000000 bytes, which divides to 1 and gives a limit of 2. The
    // added 1 also keeps a small window from giving 0, which QImageReader takes as no limit.
    reader.setAllocationLimit(int(std::min<qint64>(bytes / (1024 * 1024) + 1, std::numeric_limits<int>::max())));
    reader.setClipRect(wanted);
    return reader.read();
}

} // namespace platform
