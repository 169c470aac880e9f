#include "platform/appkit/WindowSnapshots.h"

#include "platform/appleevents/AEEventHandlers.h"
#include "platform/appleevents/NSAppleEventDescriptor.h"
#include "platform/appleevents/QDRectangles.h"

#include <QApplication>
#include <QBuffer>
#include <QPixmap>
#include <QWidget>

namespace platform {

namespace {

QList<QWidget *> topLevelWindows()
{
    QList<QWidget *> windows = QApplication::topLevelWidgets();
    std::stable_partition(windows.begin(), windows.end(), [](const QWidget *window) { return window->isActiveWindow(); });
    return windows;
}

AEDesc snapshotRecord(QWidget &window)
{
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
    AEInstallEventHandler(kStandInEventClass, kSnapshotEventID, [windowsFrontToBack](const AppleEvent &, AppleEvent &reply) {
        AEDescList list;
        AECreateList(false, list);
        for (QWidget *window : windowsFrontToBack()) {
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
        AEGetParamDesc(record, kSnapshotTitleKey, typeWildCard, title);
        snapshots.append({QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1)),
                          NSAppleEventDescriptor::initWithAEDescNoCopy(std::move(title))->stringValue(),
                          QImage::fromData(*png, "PNG")});
    }
    return snapshots;
}

} // namespace platform
