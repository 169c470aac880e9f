#include "platform/appkit/WindowSnapshots.h"

#include "platform/appleevents/AEEventHandlers.h"
#include "platform/appleevents/NSAppleEventDescriptor.h"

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
    AEDesc value;
    AECreateDesc(fourCharCode("qdrt"), QByteArrayView(reinterpret_cast<const char *>(&bounds), sizeof bounds), value);
    AEPutParamDesc(record, kSnapshotBoundsKey, value);
    AEPutParamDesc(record, kSnapshotTitleKey, NSAppleEventDescriptor::descriptorWithString(window.windowTitle())->aeDesc());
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

} // namespace platform
