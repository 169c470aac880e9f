/*
 * Writes a PNG of the desktop to the one path given. With a real display it grabs the primary
 * screen; on the offscreen platform it asks each process for snapshots of its windows by Apple
 * event and paints them over the screens' background, with the menu bar last. Rectangles from
 * NSScreen have y going up and are turned over first, while the snapshots' bounds already have y
 * going down.
 */
#include "desktop/Commands.h"

#include "desktop/FinderMessages.h"
#include "platform/appkit/NSScreen.h"
#include "platform/appkit/WindowSnapshots.h"
#include "platform/appleevents/AESend.h"
#include "platform/appleevents/NSAppleEventDescriptor.h"
#include "platform/processes/Processes.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>

#include <cstdio>

namespace desktop {

namespace {

constexpr int kTitleBarHeight = 22;
// The limit holds for each request, and they are sent one after another: three busy applications
// can delay the picture by 30 s.
constexpr qint32 kSnapshotTimeoutTicks = 10 * 60; // 10 s: a busy application is left out
const QColor kBackground(58, 110, 165);

struct WindowSnapshot {
    QRect bounds; // global, top left of the main screen, y down
    QString title;
    QImage image;
};

// Mac screen rectangles (y up from the main screen's bottom) turned over
// into the windows' coordinates (y down from the main screen's top).
QRect topLeftRect(const NSRect &rect, qreal mainTop)
{
    // With mainTop 900, a rectangle at y 100 and 200 high has its top edge at 300 from below, so
    // it lands at y 600.
    return QRect(int(rect.origin.x), int(mainTop - (rect.origin.y + rect.size.height)), int(rect.size.width),
                 int(rect.size.height));
}

// Each application's windows, front to back; the front application's first.
QList<WindowSnapshot> windowSnapshots()
{
    QList<ProcessSerialNumber> processes;
    ProcessSerialNumber psn;
    while (GetNextProcess(&psn) == noErr)
        processes.append(psn);
    ProcessSerialNumber front;
    // The front process moves to the head only if the walk found it, so the list never gains a
    // process or holds one twice.
    if (GetFrontProcess(&front) == noErr && processes.removeAll(front) > 0)
        processes.prepend(front);

    QList<WindowSnapshot> snapshots;
    for (const ProcessSerialNumber &process : processes) {
        AppleEvent reply;
        AEDesc list;
        qsizetype count = 0;
        // An application without windows has no handler for the request.
        if (AESendMessage(standInEvent(process, platform::kSnapshotEventID), reply, kAEWaitReply, kSnapshotTimeoutTicks)
                != noErr
            || AEGetParamDesc(reply, keyDirectObject, typeAEList, list) != noErr || AECountItems(list, count) != noErr)
            continue;
        // Apple event lists count from 1, hence the inclusive upper bound.
        for (qsizetype i = 1; i <= count; ++i) {
            AEDesc record;
            AEDesc bounds;
            AEDesc title;
            AEDesc image;
            // A window without bounds or an image cannot be drawn and is skipped; the others of
            // the same application still count.
            if (AEGetNthDesc(list, i, nullptr, record) != noErr
                || AEGetParamDesc(record, platform::kSnapshotBoundsKey, typeWildCard, bounds) != noErr
                || AEGetParamDesc(record, platform::kSnapshotImageKey, typeWildCard, image) != noErr)
                continue;
            const std::optional<QDRect> rect = scalarOf<QDRect>(bounds, fourCharCode("qdrt"));
            if (!rect)
                continue;
            // The result is not checked because a missing title is no reason to drop the window.
            AEGetParamDesc(record, platform::kSnapshotTitleKey, typeWildCard, title);
            // QRect takes its bottom right corner as the last pixel inside, while a QDRect's right
            // and bottom lie just outside: left 10 and right 110 give pixels 10 to 109, 100 wide.
            snapshots.append({QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1)),
                              NSAppleEventDescriptor::initWithAEDescNoCopy(std::move(title))->stringValue(),
                              QImage::fromData(std::get<QByteArray>(image.content), "PNG")});
        }
    }
    return snapshots;
}

QString frontApplicationName()
{
    ProcessSerialNumber front;
    if (GetFrontProcess(&front) != noErr)
        return {};
    const std::optional<QVariantMap> information =
        ProcessInformationCopyDictionary(&front, kProcessDictionaryIncludeAllInformationMask);
    // The bundle's file name without its last suffix is the shown name: a path ending in
    // Finder.app gives "Finder".
    return information ? QFileInfo(information->value(kProcessBundlePathKey).toString()).completeBaseName() : QString();
}

void drawWindow(QPainter &painter, const WindowSnapshot &window)
{
    // The bar lies above the window's bounds, since the image fills the bounds themselves: a
    // window at y 100 has its bar from 78 to 99.
    const QRect titleBar(window.bounds.left(), window.bounds.top() - kTitleBarHeight, window.bounds.width(), kTitleBarHeight);
    painter.fillRect(titleBar, QColor(232, 232, 232));
    painter.setPen(QColor(40, 40, 40));
    painter.drawText(titleBar, Qt::AlignCenter, window.title);
    painter.drawImage(window.bounds.topLeft(), window.image);
    painter.setPen(QColor(120, 120, 120));
    // An outline drawn with a one pixel pen reaches one pixel past the rectangle's width and
    // height, so both shrink by one to keep it on the window's edge.
    painter.drawRect(titleBar.united(window.bounds).adjusted(0, 0, -1, -1));
}

// The configured screens with the menu bar, and every window at its bounds,
// back to front.
QImage composeDesktop()
{
    // The first screen is the main one, whose top is y 0 of the picture's coordinates; there must
    // be at least one.
    const QList<NSScreen> screens = NSScreen::screens();
    const NSRect main = screens.first().frame();
    const qreal mainTop = main.origin.y + main.size.height;
    QRect all;
    for (const NSScreen &screen : screens)
        all = all.united(topLeftRect(screen.frame(), mainTop));

    QImage image(all.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    // Screens left of or above the main one have negative coordinates. If the leftmost starts at
    // -1440, everything shifts right by 1440 and stays inside the image.
    painter.translate(-all.topLeft());
    for (const NSScreen &screen : screens)
        painter.fillRect(topLeftRect(screen.frame(), mainTop), kBackground);

    // The list runs front to back, so it is painted in reverse for the front windows to cover
    // those behind.
    const QList<WindowSnapshot> windows = windowSnapshots();
    for (auto window = windows.crbegin(); window != windows.crend(); ++window)
        drawWindow(painter, *window);

    // The menu bar is what the visible frame leaves free at the top: a frame top of 900 and a
    // visible top of 878 give 22. It is painted after the windows so that none covers it.
    const NSRect visible = screens.first().visibleFrame();
    const int menuBarHeight = int(mainTop - (visible.origin.y + visible.size.height));
    if (menuBarHeight > 0) {
        const QRect menuBar(0, 0, int(main.size.width), menuBarHeight);
        painter.fillRect(menuBar, QColor(246, 246, 246));
        QFont bold = painter.font();
        bold.setBold(true);
        painter.setFont(bold);
        painter.setPen(Qt::black);
        painter.drawText(menuBar.adjusted(12, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, frontApplicationName());
    }
    return image;
}

} // namespace

std::optional<int> screenshotCommand(QStringList arguments)
{
    if (arguments.size() != 1)
        return std::nullopt;
    // A real display shows the windows itself; without one they are composed.
    const QImage image = QGuiApplication::platformName() == QLatin1String("offscreen")
                             ? composeDesktop()
                             : QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    if (image.isNull() || !image.save(arguments.first(), "PNG")) {
        std::fprintf(stderr, "desktop: could not write %s\n", qPrintable(arguments.first()));
        return 1;
    }
    return 0;
}

} // namespace desktop
