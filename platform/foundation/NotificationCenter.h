#pragma once
// The notification centre: observers register for a notification name and,
// optionally, one sender; a post calls every matching observer at once, in the
// order they registered. Main thread only: posters that work on other threads
// (the metadata query's gathering) hand their news to the main thread first.

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

using NSNotificationName = QString;

struct NSNotification {
    NSNotificationName name;
    const void *object = nullptr; // the sender, compared by identity only
    QVariantMap userInfo;
};

class NSNotificationCenter {
public:
    using Handler = std::function<void(const NSNotification &)>;

    static NSNotificationCenter *defaultCenter();

    // An empty name matches every notification, a null object every sender.
    // The observer is a key for removal; it is never dereferenced.
    void addObserver(const void *observer, Handler handler, const NSNotificationName &name,
                     const void *object);

    // Removes every registration of the observer.
    void removeObserver(const void *observer);
    // Removes the observer's registrations for the name and the object; an
    // empty name or a null object here stands for any.
    void removeObserver(const void *observer, const NSNotificationName &name, const void *object);

    // Observers removed by a handler during a post are not called after it;
    // observers added during a post first hear the next one.
    void postNotification(const NSNotification &notification);
    void postNotificationName(const NSNotificationName &name, const void *object,
                              const QVariantMap &userInfo = {});

private:
    struct Registration {
        const void *observer;
        Handler handler;
        NSNotificationName name;
        const void *object;
        bool removed = false;
    };

    void removeIf(const std::function<bool(const Registration &)> &matches);

    std::vector<std::shared_ptr<Registration>> m_registrations;
};
