/*
 * Copies the front Finder window by sending the Finder a series of Apple Events, first reads and
 * then writes. sync() must run before any of them, because it settles m_finderPSN and drops the
 * reused events when that number changes. frestle() then runs the steps, all of which send through
 * sendToFinder(). That method records a lost Finder in m_finderFailure, and endedByFinder() picks
 * the failure up after each step and stops the clone. A time-out also sets m_unansweringFinder,
 * which holds back later clones until the Finder serves again.
 */
#include "cloner/AppController.h"

#include "aevt/AEVTSend.h"
#include "aevt/ProcessTargets.h"
#include "cloner/ClonePlacement.h"
#include "cloner/FinderWindowEvents.h"
#include "cloner/FinderWindowReplies.h"
#include "cloner/LaunchedByFinder.h"
#include "helpers/TNUtils/AliasData.h"
#include "platform/appleevents/AEErrors.h"
#include "platform/appleevents/AETransport.h"
#include "platform/application/NSScreen.h"
#include "platform/bus/ProcessErrors.h"
#include "platform/foundation/SystemBeep.h"
#include "platform/foundation/SystemLog.h"
#include "platform/processes/Processes.h"

#include <functional>

namespace {

// Takes the field by reference so that the built event stays in it. Null means not built yet, so a
// build that gives null is tried again on the next call.
NSAppleEventDescriptorPtr cached(NSAppleEventDescriptorPtr &field,
                                 const std::function<NSAppleEventDescriptorPtr()> &build)
{
    if (!field)
        field = build();
    return field;
}

} // namespace

void AppController::applicationDidFinishLaunching()
{
    // frestle() calls sync() itself. The other branch only prepares, so that the first reopen
    // finds the events built and a direct connection in place where there is one.
    if (isLaunchedByFinder())
        frestle();
    else if (sync())
        connectDirectlyToFinder();
}

bool AppController::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    frestle();
    return false;
}

bool AppController::isLaunchedByFinder() const
{
    // This pair of constants is the conventional serial number for the calling process itself.
    ProcessSerialNumber self{kNoProcess, kCurrentProcess};
    const std::optional<QVariantMap> information =
        ProcessInformationCopyDictionary(&self, kProcessDictionaryIncludeAllInformationMask);
    if (!information || !information->contains(kProcessParentPSNKey))
        return false;
    return parentIsFinder(information->value(kProcessParentPSNKey).toULongLong());
}

bool AppController::sync()
{
    // With the same Finder still running, the reused events still carry the right address and are
    // kept.
    if (IsFinderProcess(m_finderPSN))
        return true;

    // These events are addressed to the previous number, and cached() would go on returning them.
    // They are dropped before the lookup, so that none outlives its Finder even when the lookup
    // fails.
    m_descriptorFinderWindowMakeNew.reset();
    m_descriptorFinderWindowGetView.reset();
    m_descriptorFinderWindowGetToolbarVisible.reset();
    m_descriptorFinderWindowGetSidebarWidth.reset();
    m_descriptorFinderWindowGetBounds.reset();
    m_descriptorFinderWindowGetTarget.reset();

    if (!FinderProcessLookup(&m_finderPSN)) {
        NSBeep();
        NSLog("ERROR: Could not get the process serial number of the Finder");
        return false;
    }

    // Called only to fill the fields, now that m_finderPSN is settled, so that a clone need not
    // stop to build them.
    descriptorFinderWindowMakeNew();
    descriptorFinderWindowGetView();
    descriptorFinderWindowGetToolbarVisible();
    descriptorFinderWindowGetSidebarWidth();
    descriptorFinderWindowGetBounds();
    descriptorFinderWindowGetTarget();
    return true;
}

void AppController::frestle()
{
    // This comes before the waiting test, which compares against m_finderPSN: a Finder relaunched
    // under a new number is not held back by its predecessor's silence.
    if (!sync())
        return;
    // A Finder that has left a send unanswered would leave this one
    // unanswered too: every click queued meanwhile would wait a whole
    // time-out.
    if (isWaitingForFinder()) {
        m_finderFailure = errAETimeout; // what its first send would meet
        endedByFinder();
        return;
    }

    // The reads and writes are public, so a call made outside a clone could have left a failure
    // here that would end this one at its first check.
    m_finderFailure = noErr;
    FinderWindowState state;
    // The bounds double as the test for an open window. After a time-out hasBounds is false too,
    // so endedByFinder() stands first in the condition below: it has to run to tell the user and
    // clear the failure.
    const bool hasBounds = finderWindowGetBounds(&state.bounds);
    if (endedByFinder() || !hasBounds)
        return; // without a Finder window there is nothing to copy, and nothing to say

    // Each step waits for the Finder; once it has stopped answering, one
    // time-out is all the user waits.
    const std::function<void()> steps[] = {
        [&] { state.hasTarget = finderWindowGetTarget(&state.target); },
        [&] { state.hasToolbarVisible = finderWindowGetToolbarVisible(&state.toolbarVisible); },
        [&] { state.hasCurrentView = finderWindowGetView(&state.currentView); },
        [&] { state.hasSidebarWidth = finderWindowGetSidebarWidth(&state.sidebarWidth); },
        [&] {
            // All reads come before this step, since reads and writes alike address window 1. If
            // no screen holds the window, placed stays false and the new window keeps the bounds
            // the Finder gave it.
            state.placed = moveBounds(&state.bounds);
            // The new window comes to the front, so the writes below address it.
            finderWindowMakeNew();
        },
        [&] { if (state.hasCurrentView) finderWindowSetView(state.currentView); },
        [&] { if (state.hasSidebarWidth) finderWindowSetSidebarWidth(state.sidebarWidth); },
        [&] { if (state.hasToolbarVisible) finderWindowSetToolbarVisible(state.toolbarVisible); },
        [&] { if (state.placed) finderWindowSetBounds(state.bounds); },
        // Last, so that the window shows its folder only once it is set up.
        [&] { if (state.hasTarget && state.target) finderWindowSetTarget(*state.target); },
    };
    for (const std::function<void()> &step : steps) {
        step();
        // Only a lost Finder stops the loop. A property that could not be read just leaves its
        // flag false, and its write is skipped. A window already made stays open, set up as far as
        // the steps got.
        if (endedByFinder())
            return;
    }
    // Once the copy is there: the next clones skip the bus daemon.
    connectDirectlyToFinder();
}

void AppController::connectDirectlyToFinder()
{
    // Every completed clone comes through here, so a connection that already exists is left alone.
    if (!platform::hasDirectConnection(m_finderPSN))
        platform::useDirectConnection(m_finderPSN);
}

NSAppleEventDescriptorPtr AppController::sendToFinder(const NSAppleEventDescriptorPtr &event)
{
    OSStatus status = noErr;
    NSAppleEventDescriptorPtr reply = sendWithImmediateReply(event, &status);
    // Just these three statuses end a clone. After any other error the caller merely finds no
    // value in the reply. A later success does not clear the failure; it stays until
    // endedByFinder() reads it.
    if (status == errAETimeout || status == procNotFound || status == connectionInvalid)
        m_finderFailure = status;
    return reply;
}

// Reports a failure once: it resets m_finderFailure, so a second call returns false. Only a
// time-out starts a watch, because a Finder that has gone is replaced by the lookup in the next
// sync().
bool AppController::endedByFinder()
{
    if (m_finderFailure == noErr)
        return false;
    NSBeep();
    if (m_finderFailure == errAETimeout) {
        NSLog("ERROR: The Finder did not answer in time; the copy was abandoned");
        waitForFinder();
    } else {
        NSLog("ERROR: The Finder went away during the copy");
    }
    m_finderFailure = noErr;
    return true;
}

bool AppController::isWaitingForFinder() const
{
    return m_unansweringFinder && *m_unansweringFinder == m_finderPSN;
}

void AppController::waitForFinder()
{
    // Clicks during the wait come here again through endedByFinder(); one watch for each silent
    // Finder is enough.
    if (isWaitingForFinder())
        return;
    // The callback needs its own copy, as sync() may have changed m_finderPSN by the time it runs.
    const ProcessSerialNumber finder = m_finderPSN;
    m_unansweringFinder = finder;
    platform::notifyWhenServing(finder, &m_finderWatch, [this, finder] {
        // If another Finder has fallen silent meanwhile, the field names that one, and news of the
        // earlier Finder must not clear it.
        if (m_unansweringFinder == finder)
            m_unansweringFinder.reset();
    });
}

NSAppleEventDescriptorPtr AppController::descriptorFinderWindowMakeNew()
{
    // The lambda reads m_finderPSN when the event is built, not when it is sent, which is why
    // sync() has to reset the field for a new Finder.
    return cached(m_descriptorFinderWindowMakeNew, [this] { return finderWindowMakeNewEvent(m_finderPSN); });
}

NSAppleEventDescriptorPtr AppController::descriptorFinderWindowGetView()
{
    return cached(m_descriptorFinderWindowGetView, [this] { return finderWindowGetEvent(m_finderPSN, pView); });
}

NSAppleEventDescriptorPtr AppController::descriptorFinderWindowGetToolbarVisible()
{
    return cached(m_descriptorFinderWindowGetToolbarVisible,
                  [this] { return finderWindowGetEvent(m_finderPSN, pToolbarVisible); });
}

NSAppleEventDescriptorPtr AppController::descriptorFinderWindowGetSidebarWidth()
{
    return cached(m_descriptorFinderWindowGetSidebarWidth,
                  [this] { return finderWindowGetEvent(m_finderPSN, pSidebarWidth); });
}

NSAppleEventDescriptorPtr AppController::descriptorFinderWindowGetBounds()
{
    return cached(m_descriptorFinderWindowGetBounds, [this] { return finderWindowGetEvent(m_finderPSN, pBounds); });
}

NSAppleEventDescriptorPtr AppController::descriptorFinderWindowGetTarget()
{
    return cached(m_descriptorFinderWindowGetTarget, [this] { return finderWindowGetEvent(m_finderPSN, pTarget); });
}

bool AppController::finderWindowGetView(OSType *view)
{
    // A null reply needs no test here, since viewOfReply() turns it into no value.
    const std::optional<OSType> value = viewOfReply(sendToFinder(descriptorFinderWindowGetView()));
    if (value)
        *view = *value;
    return value.has_value();
}

bool AppController::finderWindowGetToolbarVisible(bool *visible)
{
    const std::optional<bool> value =
        toolbarVisibleOfReply(sendToFinder(descriptorFinderWindowGetToolbarVisible()));
    if (value)
        *visible = *value;
    return value.has_value();
}

bool AppController::finderWindowGetSidebarWidth(qint32 *width)
{
    const std::optional<qint32> value =
        sidebarWidthOfReply(sendToFinder(descriptorFinderWindowGetSidebarWidth()));
    if (value)
        *width = *value;
    return value.has_value();
}

bool AppController::finderWindowGetBounds(QDRect *bounds)
{
    const std::optional<QDRect> value = boundsOfReply(sendToFinder(descriptorFinderWindowGetBounds()));
    if (value)
        *bounds = *value;
    return value.has_value();
}

bool AppController::finderWindowGetTarget(std::optional<QString> *path)
{
    // There are two ways to get no path. Without an alias the result is false; with one that does
    // not resolve it is true and *path is empty. frestle() skips the folder in both cases and
    // still copies the rest.
    const std::optional<QByteArray> alias =
        targetAliasOfReply(sendToFinder(descriptorFinderWindowGetTarget()));
    if (alias)
        *path = TNUtils::tnPathOfAliasData(*alias);
    return alias.has_value();
}

// The writes and the make-new event are best effort: their replies, or their
// absence, change nothing.
void AppController::finderWindowMakeNew()
{
    sendToFinder(descriptorFinderWindowMakeNew());
}

void AppController::finderWindowSetView(OSType view)
{
    // Unlike the reads, the writes carry a value that differs between clones, so their events are
    // built each time.
    sendToFinder(finderWindowSetViewEvent(m_finderPSN, view));
}

void AppController::finderWindowSetToolbarVisible(bool visible)
{
    sendToFinder(finderWindowSetToolbarVisibleEvent(m_finderPSN, visible));
}

void AppController::finderWindowSetSidebarWidth(qint32 width)
{
    sendToFinder(finderWindowSetSidebarWidthEvent(m_finderPSN, width));
}

void AppController::finderWindowSetBounds(QDRect bounds)
{
    sendToFinder(finderWindowSetBoundsEvent(m_finderPSN, bounds));
}

void AppController::finderWindowSetTarget(const QString &path)
{
    sendToFinder(finderWindowSetTargetEvent(m_finderPSN, path));
}

bool AppController::moveBounds(QDRect *bounds) const
{
    // For a visible frame from 0 to 1440 across, a left edge at 100 moves to 121. One at 1400
    // would reach 1421, past 1440 - 42 = 1398, so it goes back by 720 to 680.
    return placeCopy(*bounds, NSScreen::screens());
}
