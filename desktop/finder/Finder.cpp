/*
 * Keeps the list of open windows in front-to-back order and decides whether another window, or a
 * larger one, still fits the limits on count and total area. Lookups go through windows(), which
 * first drops entries whose window has been destroyed. The toolbar items are held here and handed
 * to the windows, whose clicks on applications come back to open(), which reopens a running
 * application or launches it.
 */
#include "desktop/finder/Finder.h"

#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/AESend.h"
#include "platform/appleevents/DescriptorValues.h"
#include "platform/foundation/SystemLog.h"
#include "platform/launch/ApplicationLaunch.h"
#include "platform/processes/ProcessLookup.h"

#include <QDir>
#include <QFileInfo>
#include <QWidget>

namespace finder {

namespace {

// A new window's place: the first at 80,80 and each next one 22 points
// further down and right, starting over after eight.
QDRect cascadedBounds(int made)
{
    const qint16 offset = qint16(80 + 22 * (made % 8));
    // The sides go top, left, bottom, right, so a new window is 700 wide and 400 high.
    return {offset, offset, qint16(offset + 400), qint16(offset + 700)};
}

qint64 areaOf(const QDRect &bounds)
{
    // Inverted sides count as zero. The product is taken in 64 bits because two 16-bit spans can
    // reach 65535 x 65535, which overflows an int.
    return qint64(qMax(0, int(bounds.right) - bounds.left)) * qMax(0, int(bounds.bottom) - bounds.top);
}

} // namespace

Finder::Finder()
    : m_toolbarItems(readToolbarItems())
{
}

FinderWindow *Finder::makeWindow()
{
    const QDRect bounds = cascadedBounds(m_madeWindows);
    if (windows().size() >= desktop::contract::kMaxFinderWindows || !allowsBounds(nullptr, bounds))
        return nullptr;
    // Counted after the checks, so a refused window does not use up a place in the cascade.
    ++m_madeWindows;
    desktop::contract::WindowProperties properties;
    properties.target = QFileInfo(QDir::homePath()).canonicalFilePath();
    properties.bounds = bounds;
    // Its widgets are made and shown by its first widget update.
    auto *window = new FinderWindow(properties, m_toolbarItems, [this](const ToolbarItem &item) { open(item); });
    m_windows.prepend(window);
    return window;
}

bool Finder::allowsBounds(const FinderWindow *window, const QDRect &bounds)
{
    // Starts from the proposed bounds and skips the window's own old ones, so a resize is judged
    // by the total it would leave.
    qint64 area = areaOf(bounds);
    for (const FinderWindow *other : windows()) {
        if (other != window)
            area += areaOf(other->properties().bounds);
    }
    return area <= desktop::contract::kMaxFinderWindowsArea;
}

QList<FinderWindow *> Finder::windows()
{
    m_windows.removeAll(nullptr);
    QList<FinderWindow *> windows;
    for (const QPointer<FinderWindow> &window : m_windows)
        windows.append(window.data());
    return windows;
}

FinderWindow *Finder::window(qsizetype index)
{
    const QList<FinderWindow *> all = windows();
    return index >= 1 && index <= all.size() ? all.at(index - 1) : nullptr;
}

FinderWindow *Finder::windowOnFolder(const QString &folder)
{
    for (FinderWindow *window : windows()) {
        // A plain text comparison: pass the canonical path, the form makeWindow stores.
        if (window->properties().target == folder)
            return window;
    }
    return nullptr;
}

void Finder::bringToFront(FinderWindow *window)
{
    // Index 0 is already in front and -1 is not in the list; neither changes the order.
    const qsizetype index = m_windows.indexOf(window);
    if (index > 0)
        m_windows.move(index, 0);
    if (QWidget *widget = window->widget()) {
        widget->raise();
        widget->activateWindow();
    }
}

void Finder::reloadToolbarItems()
{
    m_toolbarItems = readToolbarItems();
    for (FinderWindow *window : windows())
        window->setToolbarItems(m_toolbarItems);
}

void Finder::open(const ToolbarItem &item)
{
    // Never a waiting send: the application may be sending to us right now.
    if (const std::optional<ProcessSerialNumber> running = platform::firstApplicationWithBundlePath(item.path)) {
        AppleEvent reply;
        if (const OSStatus error = AESendMessage(platform::eventTo(*running, kCoreEventClass, kAEReopenApplication),
                                                 reply, kAENoReply, kAEDefaultTimeout))
            NSLog("Could not reopen an application: %d", int(error));
        // Even when the send failed, a running application is not launched again.
        return;
    }
    const platform::LaunchOutcome launched = platform::launchApplication(item.path, platform::LaunchInstance::ReuseRunning);
    if (!launched.application)
        NSLogLine(QStringLiteral("Could not open ") + item.name + QStringLiteral(": ") + launched.error);
}

} // namespace finder
