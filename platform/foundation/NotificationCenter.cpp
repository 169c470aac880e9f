/*
 * Keeps registrations in one vector, in the order they were added, and delivers a post by calling
 * the matching handlers synchronously. Posting and removal meet in the removed flag of a shared
 * Registration: removal sets it and drops the vector's reference, while a post walks its own list
 * of references and reads the flag. There is no lock, so all calls must come from one thread.
 */
#include "platform/foundation/NotificationCenter.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

NSNotificationCenter *NSNotificationCenter::defaultCenter()
{
    static NSNotificationCenter center;
    return &center;
}

// Nothing looks for duplicates: an observer that registers twice for a name is called twice for
// each matching post, until removal takes both entries out.
void NSNotificationCenter::addObserver(const void *observer, Handler handler,
                                       const NSNotificationName &name, const void *object)
{
    m_registrations.push_back(std::make_shared<Registration>(
        Registration{observer, std::move(handler), name, object}));
}

void NSNotificationCenter::removeObserver(const void *observer)
{
    removeIf([observer](const Registration &r) { return r.observer == observer; });
}

// With an empty name and a null object both filters drop out, and this removes the same entries as
// the one-argument form.
void NSNotificationCenter::removeObserver(const void *observer, const NSNotificationName &name,
                                          const void *object)
{
    removeIf([&](const Registration &r) {
        return r.observer == observer && (name.isEmpty() || r.name == name)
            && (!object || r.object == object);
    });
}

void NSNotificationCenter::removeIf(const std::function<bool(const Registration &)> &matches)
{
    // A post in progress holds its own references; the flag tells it to skip.
    std::erase_if(m_registrations, [&](const std::shared_ptr<Registration> &r) {
        if (!matches(*r))
            return false;
        r->removed = true;
        return true;
    });
}

void NSNotificationCenter::postNotification(const NSNotification &notification)
{
    Q_ASSERT_X(!QCoreApplication::instance()
                   || QThread::currentThread() == QCoreApplication::instance()->thread(),
               "NSNotificationCenter", "notifications are posted on the main thread only");
    // Handlers may add or remove registrations, so the matching ones are taken
    // first and the copy is walked.
    std::vector<std::shared_ptr<Registration>> matching;
    for (const std::shared_ptr<Registration> &r : m_registrations) {
        if ((r->name.isEmpty() || r->name == notification.name)
            && (!r->object || r->object == notification.object))
            matching.push_back(r);
    }
    for (const std::shared_ptr<Registration> &r : matching) {
        // Read just before the call, because an earlier handler of this same post may have removed
        // the entry. The reference in matching also keeps a handler alive while it removes itself.
        if (!r->removed)
            r->handler(notification);
    }
}

void NSNotificationCenter::postNotificationName(const NSNotificationName &name, const void *object,
                                                const QVariantMap &userInfo)
{
    postNotification(NSNotification{name, object, userInfo});
}
