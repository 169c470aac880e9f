#pragma once
// Frestle's application delegate: each launch by the Finder and each reopen
// copies the frontmost Finder window (folder, view, toolbar, sidebar and
// size) into a new Finder window a step to the right and down. It keeps the
// Finder's serial number and the events it reuses between clicks.

#include "platform/application/NSApplication.h"
#include "platform/appleevents/NSAppleEventDescriptor.h"
#include "platform/foundation/MacTypes.h"

#include <QObject>
#include <QString>

#include <optional>

// What one clone read from the front Finder window.
struct FinderWindowState {
    QDRect bounds;
    std::optional<QString> target;
    bool toolbarVisible = false;
    OSType currentView = 0;
    qint32 sidebarWidth = 0;
    bool hasTarget = false;
    bool hasToolbarVisible = false;
    bool hasCurrentView = false;
    bool hasSidebarWidth = false;
    bool placed = false;
};

class AppController : public NSApplicationDelegate
{
public:
    // Clones at once when the Finder launched Frestle; otherwise only gets
    // ready and waits for a reopen.
    void applicationDidFinishLaunching() override;
    // Clones, and answers false: Frestle has no window to bring forward.
    bool applicationShouldHandleReopen(bool hasVisibleWindows) override;

    // Whether the process that launched this one is the Finder.
    bool isLaunchedByFinder() const;

    // Makes sure the serial number names the running Finder and the reused
    // events are built for it; beeps and logs when there is no Finder.
    bool sync();

    // One clone of the front Finder window. A send that times out or finds
    // the Finder gone ends it there, with a beep and a log line; the next
    // clone starts afresh.
    void frestle();

    // The reused events, built on first use for the Finder in m_finderPSN.
    NSAppleEventDescriptorPtr descriptorFinderWindowMakeNew();
    NSAppleEventDescriptorPtr descriptorFinderWindowGetView();
    NSAppleEventDescriptorPtr descriptorFinderWindowGetToolbarVisible();
    NSAppleEventDescriptorPtr descriptorFinderWindowGetSidebarWidth();
    NSAppleEventDescriptorPtr descriptorFinderWindowGetBounds();
    NSAppleEventDescriptorPtr descriptorFinderWindowGetTarget();

    // Reads of the front Finder window: false, leaving the out value as it
    // was, when the send fails or the reply lacks a value of the right type.
    bool finderWindowGetView(OSType *view);
    bool finderWindowGetToolbarVisible(bool *visible);
    bool finderWindowGetSidebarWidth(qint32 *width);
    bool finderWindowGetBounds(QDRect *bounds);
    // True also when the alias no longer resolves; *path is then nothing.
    bool finderWindowGetTarget(std::optional<QString> *path);

    // Writes to the front Finder window and the make-new event: best effort,
    // replies unread.
    void finderWindowMakeNew();
    void finderWindowSetView(OSType view);
    void finderWindowSetToolbarVisible(bool visible);
    void finderWindowSetSidebarWidth(qint32 width);
    void finderWindowSetBounds(QDRect bounds);
    void finderWindowSetTarget(const QString &path);

    // Moves the bounds for the copy on the platform's screens.
    bool moveBounds(QDRect *bounds) const;

    // Whether a send to the Finder timed out and the Finder has not served
    // an event since: until it does, clones end at once, without waiting.
    bool isWaitingForFinder() const;

private:
    // The waiting send of every Finder event; notes a time-out or a Finder
    // that has gone in m_finderFailure.
    NSAppleEventDescriptorPtr sendToFinder(const NSAppleEventDescriptorPtr &event);
    // Whether the clone must end because the Finder stopped answering; tells
    // the user so.
    bool endedByFinder();
    // Sends the Finder's events over a direct connection from now on, where
    // the Finder offers one; they go by the bus otherwise.
    void connectDirectlyToFinder();

    // Notes that the Finder left a send unanswered, and watches for its
    // return.
    void waitForFinder();

    OSStatus m_finderFailure = noErr;
    std::optional<ProcessSerialNumber> m_unansweringFinder;
    // Owns the watch for the Finder's return, so that it ends with this.
    QObject m_finderWatch;
    ProcessSerialNumber m_finderPSN;
    NSAppleEventDescriptorPtr m_descriptorFinderWindowMakeNew;
    NSAppleEventDescriptorPtr m_descriptorFinderWindowGetView;
    NSAppleEventDescriptorPtr m_descriptorFinderWindowGetToolbarVisible;
    NSAppleEventDescriptorPtr m_descriptorFinderWindowGetSidebarWidth;
    NSAppleEventDescriptorPtr m_descriptorFinderWindowGetBounds;
    NSAppleEventDescriptorPtr m_descriptorFinderWindowGetTarget;
};
