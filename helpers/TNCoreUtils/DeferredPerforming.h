#pragma once
// Calling a method of an object later, from the event loop, through the
// default notification queue: a request is a notification named
// "tnPerformDeferredSelector" whose sender is the receiver and whose user
// information holds the method's name under "selector" and its arguments
// under "object1" and "object2" (each left out when nil).
//
// The receiver is a QObject and the method one of its slots or invokable
// methods, found by name: one taking two QVariant arguments, else one, else
// none, is called with as many of the two arguments (nil is an invalid
// QVariant). Requests of a receiver that goes away are dropped with it.
// Main thread only.

#include "platform/foundation/NotificationCenter.h"

#include <QObject>
#include <QString>
#include <QVariant>

namespace TNCoreUtils {

// The name of a deferred request.
extern const QString kPerformDeferredSelectorNotification;

// The receiver starts listening to its own deferred requests (once, however
// often it registers) and performs each as it is posted.
void tnRegisterPerformDeferredSelector(QObject *receiver);
// The receiver stops listening; requests posted meanwhile are not performed.
void tnUnregisterPerformDeferredSelector(QObject *receiver);

// Enqueues a request: posted when the event loop is idle (postWhenIdle), or
// on its next turn. With coalescing, a pending request of this receiver for
// the same method is replaced by this one, so two requests before the post
// make one call, with the latest arguments; without, every request is
// performed.
void tnPerformDeferredSelector(QObject *receiver, const QString &selector, const QVariant &object,
                               bool postWhenIdle, bool coalescing);
void tnPerformDeferredSelector(QObject *receiver, const QString &selector, const QVariant &object1,
                               const QVariant &object2, bool postWhenIdle, bool coalescing);

// Performs the request on the receiver. False when the notification is no
// request for it or the receiver has no such method.
bool tnPerformDeferredSelectorHandler(QObject *receiver, const NSNotification &notification);

} // namespace TNCoreUtils
