#pragma once
// Key-value coding and observation, as much as bindings need: an object
// answers values by key name, and an observable object tells its observers
// when it replaced the value of a key, so that a controller bound to that key
// follows it.

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

// An object whose values are read by key name; an absent key gives an
// invalid QVariant (the Mac's nil).
class NSKeyValueCoding
{
public:
    virtual ~NSKeyValueCoding() = default;
    virtual QVariant valueForKey(const QString &key) const = 0;
    // Equality as the Mac's isEqual:; identity unless the object says otherwise.
    virtual bool isEqual(const NSKeyValueCoding &other) const { return this == &other; }
};

using NSKeyValueCodingRef = std::shared_ptr<const NSKeyValueCoding>;
using NSKeyValueCodingList = QList<NSKeyValueCodingRef>;

class NSKeyValueObserving
{
public:
    using Observer = std::function<void()>;

    NSKeyValueObserving() = default;
    virtual ~NSKeyValueObserving() = default;
    NSKeyValueObserving(const NSKeyValueObserving &) = delete;
    NSKeyValueObserving &operator=(const NSKeyValueObserving &) = delete;

    // The observer is a key for removal only; it is never dereferenced.
    void addObserver(const void *observer, const QString &key, Observer handler);
    void removeObserver(const void *observer, const QString &key);

protected:
    // Tells every observer of the key, in the order they registered.
    void didChangeValueForKey(const QString &key);

private:
    struct Registration {
        const void *observer;
        QString key;
        Observer handler;
    };
    std::vector<std::shared_ptr<Registration>> m_registrations;
};
