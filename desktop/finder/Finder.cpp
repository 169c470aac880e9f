#include "desktop/finder/Finder.h"

#include "desktop/DescriptorValues.h"
#include "platform/appleevents/AESend.h"
#include "platform/foundation/SystemLog.h"
#include "platform/processes/ApplicationLaunch.h"
#include "platform/processes/Processes.h"

#include <QDir>
#include <QFileInfo>

namespace finder {

namespace {

constexpr AEEventClass kCoreEventClass = fourCharCode("aevt");
constexpr AEEventID kAEReopenApplication = fourCharCode("rapp");

// A new window's place: the first at 80,80 and each next one 22 points
// further down and right, starting over after eight.
QDRect cascadedBounds(int made)
{
    const qint16 offset = qint16(80 + 22 * (made % 8));
    return {offset, offset, qint16(offset + 400), qint16(offset + 700)};
}

std::optional<ProcessSerialNumber> runningApplication(const QString &bundlePath)
{
    ProcessSerialNumber psn;
    while (GetNextProcess(&psn) == noErr) {
        const std::optional<QVariantMap> information =
            ProcessInformationCopyDictionary(&psn, kProcessDictionaryIncludeAllInformationMask);
        if (information && information->value(kProcessBundlePathKey).toString() == bundlePath)
            return psn;
    }
    return std::nullopt;
}

} // namespace

Finder::Finder()
    : m_toolbarItems(readToolbarItems())
{
}

FinderWindow *Finder::makeWindow()
{
    FinderWindowState state;
    state.target = QFileInfo(QDir::homePath()).canonicalFilePath();
    state.bounds = cascadedBounds(m_madeWindows++);
    // Its widgets are made and shown by its first widget update.
    auto *window = new FinderWindow(state, m_toolbarItems, [this](const ToolbarItem &item) { open(item); });
    m_windows.prepend(window);
    return window;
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

void Finder::reloadToolbarItems()
{
    m_toolbarItems = readToolbarItems();
    for (FinderWindow *window : windows())
        window->setToolbarItems(m_toolbarItems);
}

void Finder::open(const ToolbarItem &item)
{
    // Never a waiting send: the application may be sending to us right now.
    if (const std::optional<ProcessSerialNumber> running = runningApplication(item.path)) {
        AppleEvent reply;
        if (const OSStatus error = AESendMessage(desktop::eventTo(*running, kCoreEventClass, kAEReopenApplication), reply,
                                                 kAENoReply, kAEDefaultTimeout))
            NSLog("Could not reopen an application: %d", int(error));
        return;
    }
    platform::launchApplication(item.path, platform::LaunchInstance::ReuseRunning);
}

} // namespace finder
