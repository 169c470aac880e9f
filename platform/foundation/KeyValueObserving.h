#pragma once
// Key-value observation: an observer registers with an object for a key
// path and hears of every change of the value at the end of that path.
//
// An object with an identity (KeyValueCoding.h) can be observed. A change is
// announced by the object itself (willChangeValueForKey/didChangeValueForKey
// of NSKeyValueObserving) or made through platform::setValueForKey, which
// announces it. A dotted key path is followed step by step: a change of any
// key on the way is a change of the path, and the steps below it are then
// observed on the new objects. Registrations end with removeObserver, or
// when either the object or the observer goes away, so a late change never
// reaches a destroyed observer. Main thread only.

#include "platform/foundation/KeyValueCoding.h"

#include <QString>
#include <QVariant>

#include <functional>

using NSKeyValueObservingOptions = quint32;
constexpr NSKeyValueObservingOptions NSKeyValueObservingOptionNew = 0x01;
constexpr NSKeyValueObservingOptions NSKeyValueObservingOptionOld = 0x02;
constexpr NSKeyValueObservingOptions NSKeyValueObservingOptionInitial = 0x04;
constexpr NSKeyValueObservingOptions NSKeyValueObservingOptionPrior = 0x08;

// What an observer is told of one change of a value. Values are carried
// only when the options asked for them.
struct NSKeyValueChange {
    QVariant newValue; // NSKeyValueObservingOptionNew, not in a prior notice
    QVariant oldValue; // NSKeyValueObservingOptionOld
    bool isPrior = false; // NSKeyValueObservingOptionPrior: sent before the change
};

// An observer of key paths of other objects.
class NSKeyValueObserver
{
public:
    NSKeyValueObserver() = default;
    virtual ~NSKeyValueObserver(); // ends every registration of this observer
    NSKeyValueObserver(const NSKeyValueObserver &) = delete;
    NSKeyValueObserver &operator=(const NSKeyValueObserver &) = delete;

    // The value at the key path of the object changed. The context is the
    // one given at registration, passed back unchanged.
    virtual void observeValueForKeyPath(const QString &keyPath, const QVariant &object,
                                        const NSKeyValueChange &change, void *context) = 0;
};

// An object that announces changes of its own values. Observers register
// with the object directly (addObserver with a function) or through
// platform::addObserver on an object holding it; its end ends them all.
class NSKeyValueObserving
{
public:
    using Observer = std::function<void()>;

    NSKeyValueObserving() = default;
    virtual ~NSKeyValueObserving();
    NSKeyValueObserving(const NSKeyValueObserving &) = delete;
    NSKeyValueObserving &operator=(const NSKeyValueObserving &) = delete;

    // The handler runs after each change of the key's value. The observer is
    // a key for removal only; it is never dereferenced.
    void addObserver(const void *observer, const QString &key, Observer handler);
    void removeObserver(const void *observer, const QString &key);

protected:
    // A change of a value is bracketed by these two; observers that asked
    // for the old value or a prior notice get them from the first, every
    // observer hears of the change from the second, in registration order.
    // didChangeValueForKey alone is a change whose old value is not known.
    void willChangeValueForKey(const QString &key);
    void didChangeValueForKey(const QString &key);
};

namespace platform {

// Registers the observer with the object for the key path. With
// NSKeyValueObservingOptionInitial the observer hears at once of the
// current value. False when the object has no identity (a plain value or
// nil) or the key path is empty; nothing is registered then.
bool addObserver(const QVariant &object, NSKeyValueObserver *observer, const QString &keyPath,
                 NSKeyValueObservingOptions options, void *context);

// Ends the observer's registration with the object for the key path (the
// latest one, when it registered more than once). False when there was none.
bool removeObserver(const QVariant &object, NSKeyValueObserver *observer, const QString &keyPath);

// Announcements on behalf of an object that has an identity: what
// setValueForKey does around a change it makes.
void willChangeValueForKey(const void *identity, const QString &key);
void didChangeValueForKey(const void *identity, const QString &key);

} // namespace platform
