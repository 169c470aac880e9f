/*
 * Delays a method call by sending it through the default notification queue as a notification
 * whose sender is the receiver itself. A request is packed into the user information and enqueued;
 * when it is posted, the observer added at registration hands it to the handler, which finds the
 * method by name and invokes it. A receiver must therefore be registered by the time its request
 * is posted. Both registering and enqueuing also watch the receiver's destruction, which clears
 * its pending requests and its observer.
 */
#include "helpers/TNCoreUtils/DeferredPerforming.h"

#include "platform/foundation/NotificationQueue.h"

#include <QHash>
#include <QMetaMethod>
#include <QPointer>

namespace TNCoreUtils {

const QString kPerformDeferredSelectorNotification = QStringLiteral("tnPerformDeferredSelector");

namespace {

const QString kSelector = QStringLiteral("selector");
const QString kObject1 = QStringLiteral("object1");
const QString kObject2 = QStringLiteral("object2");

// Receivers whose end we watch: their requests and registration end with
// them, so that an object born later at the same address inherits nothing.
QHash<const QObject *, QMetaObject::Connection> &watchedReceivers()
{
    static QHash<const QObject *, QMetaObject::Connection> watched;
    return watched;
}

// Runs while the receiver is being destroyed, so the pointer serves only as an address to compare
// and must not be dereferenced.
void forgetRequestsOf(const QObject *receiver)
{
    NSNotificationQueue::defaultQueue()->dequeueNotificationsPassingTest([receiver](const NSNotification &pending) {
        return pending.name == kPerformDeferredSelectorNotification && pending.object == receiver;
    });
    NSNotificationCenter::defaultCenter()->removeObserver(receiver, kPerformDeferredSelectorNotification, receiver);
}

void watch(QObject *receiver)
{
    QHash<const QObject *, QMetaObject::Connection> &watched = watchedReceivers();
    // One connection per receiver is enough; without this test every request would add another
    // cleanup call.
    if (watched.contains(receiver))
        return;
    // The entry is removed along with the receiver, so a new object at the same address is watched
    // afresh.
    watched.insert(receiver, QObject::connect(receiver, &QObject::destroyed, [receiver] {
                       watchedReceivers().remove(receiver);
                       forgetRequestsOf(receiver);
                   }));
}

void enqueue(QObject *receiver, const QString &selector, const QVariant &object1, const QVariant &object2,
             bool postWhenIdle, bool coalescing)
{
    if (!receiver)
        return;
    watch(receiver);
    // Each argument travels on its own: a nil first argument does not take
    // the second with it.
    QVariantMap userInfo{{kSelector, selector}};
    // A nil argument is left out, and the handler's lookup of the missing key gives an invalid
    // QVariant, which is nil again.
    if (object1.isValid())
        userInfo.insert(kObject1, object1);
    if (object2.isValid())
        userInfo.insert(kObject2, object2);
    NSNotificationQueue *queue = NSNotificationQueue::defaultQueue();
    if (coalescing) {
        // One pending request per receiver and method: requests for other
        // methods of the same receiver are never merged away.
        queue->dequeueNotificationsPassingTest([&](const NSNotification &pending) {
            return pending.name == kPerformDeferredSelectorNotification && pending.object == receiver
                && pending.userInfo.value(kSelector).toString() == selector;
        });
    }
    // The queue's own coalescing stays off even when the caller asks for it, since the replacement
    // above has already been made with the method's name compared too.
    queue->enqueueNotification(NSNotification{kPerformDeferredSelectorNotification, receiver, userInfo},
                               postWhenIdle ? NSPostWhenIdle : NSPostASAP, NSNotificationNoCoalescing);
}

// The handler passes its arguments as QVariant, so a method with a parameter of another type could
// not be invoked. A method without parameters passes.
bool takesOnlyVariants(const QMetaMethod &method)
{
    for (int i = 0; i < method.parameterCount(); ++i) {
        if (method.parameterMetaType(i) != QMetaType::fromType<QVariant>())
            return false;
    }
    return true;
}

} // namespace

void tnRegisterPerformDeferredSelector(QObject *receiver)
{
    if (!receiver)
        return;
    watch(receiver);
    NSNotificationCenter *center = NSNotificationCenter::defaultCenter();
    // Removing the old observer first keeps a second registration from performing each request
    // twice.
    center->removeObserver(receiver, kPerformDeferredSelectorNotification, receiver);
    // The last argument limits the observer to notifications sent by this receiver. The guarded
    // pointer turns null when the object is destroyed, so a late call does nothing.
    center->addObserver(
        receiver,
        [guard = QPointer<QObject>(receiver)](const NSNotification &notification) {
            if (guard)
                tnPerformDeferredSelectorHandler(guard.data(), notification);
        },
        kPerformDeferredSelectorNotification, receiver);
}

void tnUnregisterPerformDeferredSelector(QObject *receiver)
{
    // Requests still in the queue are not withdrawn: if the receiver registers again before they
    // are posted, they are performed.
    if (receiver)
        NSNotificationCenter::defaultCenter()->removeObserver(receiver, kPerformDeferredSelectorNotification, receiver);
}

void tnPerformDeferredSelector(QObject *receiver, const QString &selector, const QVariant &object,
                               bool postWhenIdle, bool coalescing)
{
    enqueue(receiver, selector, object, QVariant(), postWhenIdle, coalescing);
}

void tnPerformDeferredSelector(QObject *receiver, const QString &selector, const QVariant &object1,
                               const QVariant &object2, bool postWhenIdle, bool coalescing)
{
    enqueue(receiver, selector, object1, object2, postWhenIdle, coalescing);
}

bool tnPerformDeferredSelectorHandler(QObject *receiver, const NSNotification &notification)
{
    if (!receiver || notification.name != kPerformDeferredSelectorNotification || notification.object != receiver)
        return false;
    const QByteArray name = notification.userInfo.value(kSelector).toString().toUtf8();
    if (name.isEmpty())
        return false;
    // The method of that name that takes the most of the two arguments.
    const QMetaObject *meta = receiver->metaObject();
    QMetaMethod best;
    // The count includes inherited methods, with those of the base classes first.
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        // Signals are passed over, so a request cannot emit one.
        if (method.methodType() != QMetaMethod::Method && method.methodType() != QMetaMethod::Slot)
            continue;
        if (method.name() != name || method.parameterCount() > 2 || !takesOnlyVariants(method))
            continue;
        // The strict comparison keeps the lower index among equals. With f(), f(QVariant) and
        // f(QVariant, QVariant) present, the last is chosen.
        if (!best.isValid() || method.parameterCount() > best.parameterCount())
            best = method;
    }
    if (!best.isValid())
        return false;
    const QVariant object1 = notification.userInfo.value(kObject1);
    const QVariant object2 = notification.userInfo.value(kObject2);
    switch (best.parameterCount()) {
    case 0:
        // A direct connection runs the method before invoke returns. The result tells whether the
        // call was made, not what the method returned.
        return best.invoke(receiver, Qt::DirectConnection);
    case 1:
        return best.invoke(receiver, Qt::DirectConnection, Q_ARG(QVariant, object1));
    // Only two parameters can arrive here, since methods with more were passed over above.
    default:
        return best.invoke(receiver, Qt::DirectConnection, Q_ARG(QVariant, object1), Q_ARG(QVariant, object2));
    }
}

} // namespace TNCoreUtils
