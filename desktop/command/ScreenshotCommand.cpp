#include "desktop/command/Commands.h"

#include "desktop/command/CommandLine.h"
#include "desktop/contract/WindowProperties.h"
#include "platform/appkit/GuiScreens.h"
#include "platform/appkit/WindowPlacement.h"
#include "platform/appkit/WindowSnapshots.h"
#include "platform/appleevents/AESend.h"
#include "platform/appleevents/DescriptorValues.h"
#include "platform/application/NSScreen.h"
#include "platform/processes/ProcessLookup.h"
#include "platform/processes/Processes.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <QScreen>

namespace desktop {

namespace {

// 10 s for all applications together: a busy one is left out, and so is
// every one not yet asked when the time is up.
constexpr qint64 kSnapshotTimeoutMilliseconds = 10'000;
const QColor kBackground(58, 110, 165);

// Mac screen rectangles (y up from the main screen's bottom) turned over
// into the windows' coordinates (y down from the main screen's top).
QRect topLeftRect(const NSRect &rect, qreal mainTop)
{
    return QRect(int(rect.origin.x), int(mainTop - (rect.origin.y + rect.size.height)), int(rect.size.width),
                 int(rect.size.height));
}

// Each application's windows, front to back; the front application's first.
QList<platform::WindowSnapshot> windowSnapshots()
{
    QList<ProcessSerialNumber> processes;
    for (const platform::RunningApplication &application : platform::runningApplicationList())
        processes.append(application.psn);
    ProcessSerialNumber front;
    if (GetFrontProcess(&front) == noErr && processes.removeAll(front) > 0)
        processes.prepend(front);

    QList<platform::WindowSnapshot> snapshots;
    const QDeadlineTimer deadline(kSnapshotTimeoutMilliseconds);
    for (const ProcessSerialNumber &process : processes) {
        const qint64 ticks = deadline.remainingTime() * 60 / 1000;
        if (ticks <= 0)
            break;
        AppleEvent reply;
        // An application without windows has no handler for the request.
        if (AESendMessage(platform::eventTo(process, platform::kStandInEventClass, platform::kSnapshotEventID), reply,
                          kAEWaitReply, qint32(ticks))
            == noErr)
            snapshots += platform::windowSnapshotsOfReply(reply);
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
    return information ? QFileInfo(information->value(kProcessBundlePathKey).toString()).completeBaseName() : QString();
}

// Draws a window on the part of the desktop in desktopArea. Only what lands
// there is decoded, and a window larger than any window may be is no
// window: the picture never costs more than the desktop's own size.
void drawWindow(QPainter &painter, const QRect &desktopArea, const platform::WindowSnapshot &window)
{
    const QDRect bounds = {qint16(window.bounds.top()), qint16(window.bounds.left()),
                           qint16(window.bounds.top() + window.bounds.height()),
                           qint16(window.bounds.left() + window.bounds.width())};
    if (!contract::isWindowBounds(bounds) || !contract::fitsWindowExtent(bounds))
        return;
    const QRect titleBar(window.bounds.left(), window.bounds.top() - platform::kTitleBarHeight, window.bounds.width(),
                         platform::kTitleBarHeight);
    painter.fillRect(titleBar, QColor(232, 232, 232));
    painter.setPen(QColor(40, 40, 40));
    // A title bar shortens a long title in its middle; it never draws past
    // its window.
    const QRect titleSpace = titleBar.adjusted(8, 0, -8, 0);
    painter.drawText(titleSpace, Qt::AlignCenter,
                     painter.fontMetrics().elidedText(window.title, Qt::ElideMiddle, titleSpace.width()));
    const QRect shown = window.bounds.intersected(desktopArea);
    if (!shown.isEmpty()) {
        const QImage part = platform::windowSnapshotImage(window, shown.translated(-window.bounds.topLeft()));
        if (!part.isNull())
            painter.drawImage(shown.topLeft(), part);
    }
    painter.setPen(QColor(120, 120, 120));
    painter.drawRect(titleBar.united(window.bounds).adjusted(0, 0, -1, -1));
}

// The configured screens with the menu bar, and every window at its bounds,
// back to front.
QImage composeDesktop()
{
    const QList<NSScreen> screens = NSScreen::screens();
    const NSRect main = screens.first().frame();
    const qreal mainTop = main.origin.y + main.size.height;
    QRect all;
    for (const NSScreen &screen : screens)
        all = all.united(topLeftRect(screen.frame(), mainTop));

    QImage image(all.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.translate(-all.topLeft());
    for (const NSScreen &screen : screens)
        painter.fillRect(topLeftRect(screen.frame(), mainTop), kBackground);

    const QList<platform::WindowSnapshot> windows = windowSnapshots();
    for (auto window = windows.crbegin(); window != windows.crend(); ++window)
        drawWindow(painter, all, *window);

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

// Why no picture can be written at file, in words, for the causes a user
// meets most; empty when nothing is known to stand in the way.
QString whyNotWritable(const QString &given, const QString &file)
{
    const QFileInfo target(file);
    const QFileInfo folder(target.absolutePath());
    if (target.isDir())
        return QStringLiteral("%1 is a folder").arg(given);
    if (!folder.exists())
        return QStringLiteral("there is no folder %1").arg(folder.filePath());
    if (!folder.isDir())
        return QStringLiteral("%1 is not a folder").arg(folder.filePath());
    return {};
}

QString writableFormats()
{
    QStringList formats;
    for (const QByteArray &format : QImageWriter::supportedImageFormats())
        formats.append(QString::fromLatin1(format));
    return formats.join(QStringLiteral(", "));
}

} // namespace

int screenshotCommand(const QStringList &arguments)
{
    CommandLine command(QStringLiteral("screenshot"), QStringLiteral("FILE"),
                        QStringLiteral("Writes a picture of the desktop's screens and windows. The file's extension\n"
                                       "(.png, .jpg, ...) chooses the format."));
    command.addArgument(QStringLiteral("FILE"), QStringLiteral("The picture to write."));
    if (const std::optional<int> status = command.parse(arguments, 1, 1))
        return *status;
    const QString given = command.positional().first();
    const QString file = absolutePathOf(given);
    const QByteArray format = QFileInfo(file).suffix().toLower().toLatin1();
    if (!QImageWriter::supportedImageFormats().contains(format))
        return command.misused(QStringLiteral("cannot tell a picture format from '%1'; name the file with one of: %2")
                                   .arg(given, writableFormats()));
    if (const QString why = whyNotWritable(given, file); !why.isEmpty())
        return command.failed(QStringLiteral("cannot write %1: %2").arg(given, why));
    if (!insideDesktop(command))
        return kFailed;
    platform::useGuiScreens();
    // A real display shows the windows itself; without one they are composed.
    const QImage image = QGuiApplication::platformName() == QLatin1String("offscreen")
                             ? composeDesktop()
                             : QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    if (image.isNull())
        return command.failed(QStringLiteral("cannot write %1: there is no picture of the desktop to write").arg(given));
    // Written whole or not at all; the file's own error (no room, no
    // permission) is what a user can act on, rather than the image
    // writer's "Device not writable".
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return command.failed(QStringLiteral("cannot write %1: %2").arg(given, out.errorString()));
    QImageWriter writer(&out, format);
    if (!writer.write(image))
        return command.failed(QStringLiteral("cannot write %1: %2")
                                  .arg(given, out.error() != QFileDevice::NoError ? out.errorString() : writer.errorString()));
    if (!out.commit())
        return command.failed(QStringLiteral("cannot write %1: %2").arg(given, out.errorString()));
    return kSucceeded;
}

} // namespace desktop
