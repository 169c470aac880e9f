/*
 * Keeps a list of registrations, each an observer, a key and a handler, and runs the handlers of a
 * key in the order they were added when its change is announced. The observer pointer only
 * identifies a registration for removal and is not dereferenced.
 */
#include "platform/appkit/NSKeyValueObserving.h"

#include <algorithm>

void NSKeyValueObserving::addObserver(const void *observer, const QString &key, Observer handler)
{
    // Duplicates are kept: a handler registered twice runs twice, and one removal takes both away.
    m_registrations.push_back(std::make_shared<Registration>(Registration{observer, key, std::move(handler)}));
}

void NSKeyValueObserving::removeObserver(const void *observer, const QString &key)
{
    std::erase_if(m_registrations, [&](const std::shared_ptr<Registration> &registration) {
        return registration->observer == observer && registration->key == key;
    });
}

void NSKeyValueObserving::didChangeValueForKey(const QString &key)
{
    // A copy: a handler may add or remove observers while we go through them.
    const auto registrations = m_registrations;
    for (const auto &registration : registrations) {
        if (registration->key == key)
            registration->handler();
    }
}
