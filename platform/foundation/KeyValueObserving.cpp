/*
 * Keeps the registrations of key-value observers and tells them when a key on their path changes.
 * Each registration splits its key path into keys and holds a chain of links, one for each object
 * the path now leads through, and the registry indexes registrations by the identity of those
 * objects. A change is announced in two halves: the first, before the value changes, records old
 * values and tells observers that asked for prior notice; the second, after it, rebuilds the links
 * below the changed step and notifies. Observed objects are held weakly, so observing does not
 * extend their life. The registry is one shared, unlocked object, so calls belong on the main
 * thread.
 */
#include "platform/foundation/KeyValueObserving.h"

#include <QCoreApplication>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <memory>
#include <variant>
#include <vector>

namespace {

// What reaches an observed object again without keeping it alive. An
// NSKeyValueObserving object that registered observers itself has no handle:
// its destructor ends its registrations, so it never outlives them.
class ObjectHandle
{
public:
    ObjectHandle() = default;
    // Keeps the address alone, so object() gives nil for such a handle while isAlive() stays true
    // as long as the address is not null.
    explicit ObjectHandle(const void *announcer) : m_identity(announcer) {}

    // The held type decides which weak reference is kept. A value of none of these types leaves
    // the reference empty, and a plain value also gets a null identity, which ends a chain of
    // links.
    static ObjectHandle of(const QVariant &object)
    {
        ObjectHandle handle;
        handle.m_identity = platform::objectIdentity(object);
        const QMetaType type = object.metaType();
        if (type == QMetaType::fromType<platform::PlistRef>())
            handle.m_reference = std::weak_ptr<platform::PlistValue>(object.value<platform::PlistRef>());
        else if (type == QMetaType::fromType<NSKeyValueCodingRef>())
            handle.m_reference = std::weak_ptr<const NSKeyValueCoding>(object.value<NSKeyValueCodingRef>());
        else if (type == QMetaType::fromType<NSMutableKeyValueCodingRef>())
            handle.m_reference = std::weak_ptr<NSKeyValueCoding>(object.value<NSMutableKeyValueCodingRef>());
        else if (type.flags() & QMetaType::PointerToQObject)
            handle.m_reference = QPointer<QObject>(object.value<QObject *>());
        return handle;
    }

    const void *identity() const { return m_identity; }

    // The object, or nil when it is gone or was never reachable.
    QVariant object() const
    {
        return std::visit([](const auto &reference) { return variantOf(reference); }, m_reference);
    }

    // With no reference to ask, a non-null identity counts as alive; this relies on the
    // NSKeyValueObserving destructor ending the registrations. Otherwise the weak reference
    // decides, which is how a reused address is told from the object that had it.
    bool isAlive() const
    {
        if (std::holds_alternative<std::monostate>(m_reference))
            return m_identity != nullptr;
        return object().isValid();
    }

private:
    static QVariant variantOf(const std::monostate &) { return {}; }
    static QVariant variantOf(const QPointer<QObject> &object)
    {
        return object ? QVariant::fromValue<QObject *>(object.data()) : QVariant();
    }
    // T keeps its constness, so an object registered through a read-only reference comes back as
    // read-only and a settable one as settable.
    template <typename T>
    static QVariant variantOf(const std::weak_ptr<T> &weak)
    {
        std::shared_ptr<T> strong = weak.lock();
        return strong ? QVariant::fromValue(strong) : QVariant();
    }

    // Stays set after the object is gone, so that its index entries can still be found and
    // removed.
    const void *m_identity = nullptr;
    std::variant<std::monostate, std::weak_ptr<platform::PlistValue>, std::weak_ptr<const NSKeyValueCoding>,
                 std::weak_ptr<NSKeyValueCoding>, QPointer<QObject>>
        m_reference;
};

struct Link {
    ObjectHandle object; // the object whose value for the step's key is watched
};

// One observer on one key path of one root object. The registry's list owns it; the index holds
// raw pointers, and shared_from_this turns one of those back into an owning reference before
// callbacks run.
struct Registration : std::enable_shared_from_this<Registration> {
    quint64 order = 0;
    NSKeyValueObserver *observer = nullptr; // or a function with its owner's key:
    const void *owner = nullptr;
    std::function<void()> handler;

    ObjectHandle root;
    QString keyPath;
    QStringList keys;
    // Stays 0 for a registration with a handler, which therefore gets no prior notice and has no
    // old or new value computed.
    NSKeyValueObservingOptions options = 0;
    void *context = nullptr;
    // Can be shorter than keys: for "a.b.c" with a nil at "a" there is one link, and the rest are
    // made once a change of "a" is announced.
    std::vector<Link> links; // link i watches keys[i] on its object
    // Tells code still walking a copied list that this registration has ended, though the copy
    // keeps it in memory.
    bool removed = false;
};

using RegistrationRef = std::shared_ptr<Registration>;

class Registry
{
public:
    static Registry &instance()
    {
        // Never destroyed: observed objects may end after static destruction.
        static Registry *registry = new Registry;
        return *registry;
    }

    // The order number must be set before any change is announced, as watchers() sorts by it.
    void add(const RegistrationRef &registration)
    {
        registration->order = ++m_order;
        m_registrations.push_back(registration);
        relink(*registration, 0);
    }

    // The caller must hold its own reference, since erasing from the list may drop the last other
    // one. A second call does nothing.
    void remove(Registration &registration)
    {
        if (registration.removed)
            return;
        registration.removed = true;
        // Must come before the erase: the index holds raw pointers, which would dangle once the
        // registration is freed.
        unlink(registration, 0);
        std::erase_if(m_registrations, [&](const RegistrationRef &r) { return r.get() == &registration; });
    }

    // Returns owning copies, so a caller may remove registrations while it loops over the result.
    template <typename Predicate>
    std::vector<RegistrationRef> matching(Predicate predicate) const
    {
        std::vector<RegistrationRef> found;
        for (const RegistrationRef &registration : m_registrations) {
            if (!registration->removed && predicate(*registration))
                found.push_back(registration);
        }
        return found;
    }

    // The object went away: registrations on it end, and links through it
    // are forgotten so that a newcomer at the same address is not mistaken
    // for it.
    void objectEnded(const void *identity)
    {
        for (const RegistrationRef &registration :
             matching([&](const Registration &r) { return r.root.identity() == identity; }))
            remove(*registration);
        // values() returns a copy, so unlink may change the index inside this loop. Registrations
        // rooted elsewhere stay, cut back to the steps above the ended object, and grow again when
        // a change higher up is announced.
        for (Registration *registration : m_byIdentity.values(identity)) {
            for (std::size_t depth = 0; depth < registration->links.size(); ++depth) {
                if (registration->links[depth].object.identity() == identity) {
                    unlink(*registration, depth);
                    break;
                }
            }
        }
    }

    // Call before the value changes, as the old value is read here. Each call needs a later
    // didChange or abandon with the same identity and key, or its entry stays in m_pending.
    void willChange(const void *identity, const QString &key)
    {
        Pending pending{identity, key, {}};
        for (const auto &[registration, depth] : watchers(identity, key)) {
            const bool wantsOld = registration->options & NSKeyValueObservingOptionOld;
            const bool wantsPrior = registration->options & NSKeyValueObservingOptionPrior;
            QVariant old;
            // Reads the whole path, not just the changed key: when "a" changes under "a.b", the
            // old value is that of "a.b".
            if (wantsOld)
                old = valueAtPath(*registration);
            pending.oldValues.push_back({registration, old});
            if (wantsPrior) {
                NSKeyValueChange change;
                change.oldValue = old;
                change.isPrior = true;
                notify(*registration, change);
            }
        }
        // Pushed after the prior notices, so an observer that announces a complete change of the
        // same key from inside one does not use up this entry.
        m_pending.push_back(std::move(pending));
    }

    // Call after the value has changed. Without a matching willChange the observers are still
    // told, but with no old value.
    void didChange(const void *identity, const QString &key)
    {
        std::vector<std::pair<std::weak_ptr<Registration>, QVariant>> oldValues;
        // Searches from the newest entry, so nested changes of one key pair up innermost first.
        const auto pending = std::find_if(m_pending.rbegin(), m_pending.rend(), [&](const Pending &p) {
            return p.identity == identity && p.key == key;
        });
        if (pending != m_pending.rend()) {
            oldValues = std::move(pending->oldValues);
            // A reverse iterator's base() is one past its element, hence the step on: for the last
            // of three entries, pending.base() is the end and next(pending).base() is index 2.
            m_pending.erase(std::next(pending).base());
        }
        for (const auto &[registration, depth] : watchers(identity, key)) {
            if (registration->removed)
                continue; // an earlier observer ended it
            // The objects below the changed step may be others now.
            relink(*registration, depth + 1);
            NSKeyValueChange change;
            if (registration->options & NSKeyValueObservingOptionNew)
                change.newValue = valueAtPath(*registration);
            // A registration made after willChange finds no entry here and gets no old value. An
            // expired one locks to null and matches nothing.
            for (const auto &[weak, old] : oldValues) {
                if (weak.lock() == registration)
                    change.oldValue = old;
            }
            notify(*registration, change);
        }
    }

    // Drops the newest matching entry without telling anyone; prior notices already given are not
    // taken back.
    void abandon(const void *identity, const QString &key)
    {
        const auto pending = std::find_if(m_pending.rbegin(), m_pending.rend(), [&](const Pending &p) {
            return p.identity == identity && p.key == key;
        });
        if (pending != m_pending.rend())
            m_pending.erase(std::next(pending).base());
    }

    void notifyInitial(Registration &registration)
    {
        NSKeyValueChange change;
        if (registration.options & NSKeyValueObservingOptionNew)
            change.newValue = valueAtPath(registration);
        notify(registration, change);
    }

private:
    struct Pending {
        const void *identity;
        QString key;
        std::vector<std::pair<std::weak_ptr<Registration>, QVariant>> oldValues;
    };

    // The live registrations that watch the key on the object, in the order
    // they were made, each with the step at which it does.
    std::vector<std::pair<RegistrationRef, std::size_t>> watchers(const void *identity, const QString &key)
    {
        std::vector<std::pair<RegistrationRef, std::size_t>> found;
        if (!identity)
            return found;
        for (Registration *candidate : m_byIdentity.values(identity)) {
            for (std::size_t depth = 0; depth < candidate->links.size(); ++depth) {
                const Link &link = candidate->links[depth];
                if (link.object.identity() != identity || candidate->keys.at(qsizetype(depth)) != key)
                    continue;
                if (!link.object.isAlive())
                    continue; // a newcomer at the address of an object gone
                if (!candidate->removed)
                    found.emplace_back(candidate->shared_from_this(), depth);
                // One match per registration is enough. If A's "next" is A itself, the path
                // "next.next" links A at steps 0 and 1; step 0 is taken, and relinking from step 1
                // covers the other.
                break;
            }
        }
        // The hash gives no useful order, so the order numbers restore that of registration.
        std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first->order < b.first->order; });
        found.erase(std::unique(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first == b.first; }),
                    found.end());
        return found;
    }

    // Walks from the root afresh, independent of the links; nil when the root is gone or its
    // handle has an address alone.
    static QVariant valueAtPath(const Registration &registration)
    {
        const QVariant root = registration.root.object();
        return root.isValid() ? platform::valueForKeyPath(root, registration.keyPath) : QVariant();
    }

    // The callback may remove the registration, so callers hold an owning reference across this
    // call.
    static void notify(Registration &registration, const NSKeyValueChange &change)
    {
        if (registration.observer)
            registration.observer->observeValueForKeyPath(registration.keyPath, registration.root.object(), change,
                                                          registration.context);
        else if (registration.handler)
            registration.handler();
    }

    // Drops the links from the given step down, deepest first, leaving those above it.
    void unlink(Registration &registration, std::size_t fromDepth)
    {
        while (registration.links.size() > fromDepth) {
            const void *identity = registration.links.back().object.identity();
            registration.links.pop_back();
            // The same object can stand at several steps under a single index entry, which must
            // stay until the last of those links is gone.
            const bool stillLinked = std::any_of(registration.links.begin(), registration.links.end(),
                                                 [&](const Link &l) { return l.object.identity() == identity; });
            if (!stillLinked)
                m_byIdentity.remove(identity, &registration);
        }
    }

    // Watches each step of the key path from the given one on, on the
    // objects the path now leads through; a step that leads to a plain
    // value or nil ends the chain there.
    void relink(Registration &registration, std::size_t fromDepth)
    {
        unlink(registration, fromDepth);
        if (registration.removed || fromDepth >= std::size_t(registration.keys.size()))
            return;
        ObjectHandle handle;
        QVariant object;
        if (fromDepth == 0) {
            // The root's own handle is used instead of one made from its object, because a root
            // known by address alone has no object to make it from.
            handle = registration.root;
            object = handle.object();
        } else {
            const QVariant parent = registration.links[fromDepth - 1].object.object();
            object = parent.isValid() ? platform::valueForKey(parent, registration.keys.at(qsizetype(fromDepth - 1)))
                                      : QVariant();
            handle = ObjectHandle::of(object);
        }
        for (std::size_t depth = fromDepth; depth < std::size_t(registration.keys.size()); ++depth) {
            if (!handle.identity() || !handle.isAlive())
                return;
            registration.links.push_back(Link{handle});
            // Keeps one entry per registration and object, however many steps the object fills.
            if (!m_byIdentity.contains(handle.identity(), &registration))
                m_byIdentity.insert(handle.identity(), &registration);
            if (!object.isValid())
                return; // an announcer without values: only its own key is watched
            object = platform::valueForKey(object, registration.keys.at(qsizetype(depth)));
            handle = ObjectHandle::of(object);
        }
    }

    std::vector<RegistrationRef> m_registrations; // in the order they were made
    // Raw pointers, valid because remove() unlinks a registration before the list lets go of it.
    QMultiHash<const void *, Registration *> m_byIdentity;
    std::vector<Pending> m_pending;
    quint64 m_order = 0;
};

// Checks in builds with assertions enabled, and passes while no application object exists.
void assertMainThread()
{
    Q_ASSERT_X(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread(),
               "key-value observation", "observers are registered and told on the main thread only");
}

} // namespace

namespace platform::detail {
void abandonChangeValueForKey(const void *identity, const QString &key)
{
    if (identity)
        Registry::instance().abandon(identity, key);
}
} // namespace platform::detail

// Registrations hold the observer as a raw pointer, so all of them, on whatever object, must end
// here.
NSKeyValueObserver::~NSKeyValueObserver()
{
    Registry &registry = Registry::instance();
    for (const RegistrationRef &registration :
         registry.matching([this](const Registration &r) { return r.observer == this; }))
        registry.remove(*registration);
}

NSKeyValueObserving::~NSKeyValueObserving()
{
    // The identity of an NSKeyValueObserving object is this part of it, the
    // same during its life and in this destructor.
    Registry::instance().objectEnded(static_cast<const NSKeyValueObserving *>(this));
}

// The root is known by address alone, so just the first key is linked: "a.b" is told of changes to
// "a" and not of those to "b". The handler stays until removeObserver or the end of this object;
// the end of the owner does not remove it.
void NSKeyValueObserving::addObserver(const void *observer, const QString &key, Observer handler)
{
    assertMainThread();
    auto registration = std::make_shared<Registration>();
    registration->owner = observer;
    registration->handler = std::move(handler);
    registration->root = ObjectHandle(static_cast<const NSKeyValueObserving *>(this));
    registration->keyPath = key;
    registration->keys = key.split(QLatin1Char('.'));
    Registry::instance().add(registration);
}

// Removes every handler the owner has under this exact key, so one call undoes repeated additions.
// Registrations made with an NSKeyValueObserver are left alone.
void NSKeyValueObserving::removeObserver(const void *observer, const QString &key)
{
    assertMainThread();
    Registry &registry = Registry::instance();
    const void *identity = static_cast<const NSKeyValueObserving *>(this);
    for (const RegistrationRef &registration : registry.matching([&](const Registration &r) {
             return r.root.identity() == identity && !r.observer && r.owner == observer && r.keyPath == key;
         }))
        registry.remove(*registration);
}

void NSKeyValueObserving::willChangeValueForKey(const QString &key)
{
    platform::willChangeValueForKey(static_cast<const NSKeyValueObserving *>(this), key);
}

void NSKeyValueObserving::didChangeValueForKey(const QString &key)
{
    platform::didChangeValueForKey(static_cast<const NSKeyValueObserving *>(this), key);
}

namespace platform {

// Adding the same observer twice makes two registrations, each told of a change. False for a null
// observer, an empty path or an object without identity, such as a plain value.
bool addObserver(const QVariant &object, NSKeyValueObserver *observer, const QString &keyPath,
                 NSKeyValueObservingOptions options, void *context)
{
    assertMainThread();
    if (!observer || keyPath.isEmpty() || !objectIdentity(object))
        return false;
    auto registration = std::make_shared<Registration>();
    registration->observer = observer;
    registration->root = ObjectHandle::of(object);
    registration->keyPath = keyPath;
    registration->keys = keyPath.split(QLatin1Char('.'));
    registration->options = options;
    registration->context = context;
    Registry::instance().add(registration);
    // Runs after the registration is in place, so the observer may already remove itself from this
    // first call; the local reference keeps it valid meanwhile.
    if (options & NSKeyValueObservingOptionInitial)
        Registry::instance().notifyInitial(*registration);
    return true;
}

// Ends one registration per call, so two additions need two removals. The context plays no part in
// the match.
bool removeObserver(const QVariant &object, NSKeyValueObserver *observer, const QString &keyPath)
{
    assertMainThread();
    const void *identity = objectIdentity(object);
    if (!identity || !observer)
        return false;
    Registry &registry = Registry::instance();
    const std::vector<RegistrationRef> found = registry.matching([&](const Registration &r) {
        return r.root.identity() == identity && r.observer == observer && r.keyPath == keyPath;
    });
    if (found.empty())
        return false;
    // Matches come in the order they were made, so the last is the newest.
    registry.remove(*found.back());
    return true;
}

// A null identity, as plain values have, is ignored: nothing can be registered on it.
void willChangeValueForKey(const void *identity, const QString &key)
{
    assertMainThread();
    if (identity)
        Registry::instance().willChange(identity, key);
}

void didChangeValueForKey(const void *identity, const QString &key)
{
    assertMainThread();
    if (identity)
        Registry::instance().didChange(identity, key);
}

} // namespace platform
