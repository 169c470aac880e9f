/*
 * Checks how changes made by key reach observers: which values a notice carries under each option,
 * how a dotted path is followed, when a registration ends, and that a refused change stays silent.
 * Dictionaries wrapped in a QVariant serve as the observed objects and are changed through
 * setValueForKey, while a Recorder collects the notices for comparison. The last test takes
 * another route: an object announces its own changes and runs plain functions registered on it.
 */
#include "platform/foundation/KeyValueObserving.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using platform::PlistDictionary;
using platform::PlistMutability;
using platform::PlistRef;
using platform::PlistValue;

struct Notice {
    QString keyPath;
    QVariant newValue;
    QVariant oldValue;
    bool isPrior;
    void *context;
};

class Recorder final : public NSKeyValueObserver
{
public:
    // The observed object is not recorded, so one recorder attached to several objects could not
    // tell their notices apart.
    void observeValueForKeyPath(const QString &keyPath, const QVariant &, const NSKeyValueChange &change,
                                void *context) override
    {
        notices.push_back({keyPath, change.newValue, change.oldValue, change.isPrior, context});
    }
    std::vector<Notice> notices;
};

// The QVariant holds a reference to the dictionary, so a change made through one copy is seen by
// observers registered through another. The dictionary has to be mutable, since setValueForKey
// returns false on an immutable one.
QVariant dictionary(std::initializer_list<std::pair<const char *, QVariant>> entries)
{
    auto plist = PlistDictionary::create(PlistMutability::Mutable);
    for (const auto &[key, value] : entries)
        plist->set(QString::fromLatin1(key), platform::plistFromValue(value));
    return QVariant::fromValue(PlistRef(plist));
}

TEST(KeyValueObserving, OptionsDecideWhatAnObserverIsTold)
{
    const struct {
        const char *name;
        NSKeyValueObservingOptions options;
        // An empty QVariant in a row means that the value was not asked for and must not be filled
        // in. The context in the rows is only a filler: the loop compares the seen context with
        // the address of the local variable instead.
        std::vector<Notice> expected;
    } cases[] = {
        {"none", 0, {{"name", {}, {}, false, nullptr}}},
        {"new", NSKeyValueObservingOptionNew, {{"name", "b", {}, false, nullptr}}},
        {"old", NSKeyValueObservingOptionOld, {{"name", {}, "a", false, nullptr}}},
        {"new and old", NSKeyValueObservingOptionNew | NSKeyValueObservingOptionOld,
         {{"name", "b", "a", false, nullptr}}},
        {"initial", NSKeyValueObservingOptionInitial | NSKeyValueObservingOptionNew,
         {{"name", "a", {}, false, nullptr}, {"name", "b", {}, false, nullptr}}},
        {"prior", NSKeyValueObservingOptionPrior | NSKeyValueObservingOptionOld,
         {{"name", {}, "a", true, nullptr}, {"name", {}, "a", false, nullptr}}},
    };
    int context = 0;
    for (const auto &c : cases) {
        // A fresh object and recorder for each case, so that each starts from "a" with no notices
        // and no registration left from the case before.
        QVariant object = dictionary({{"name", QStringLiteral("a")}});
        Recorder recorder;
        // With the initial option the first notice already arrives during this call and carries
        // the current value, so that case sees "a" here and "b" after the change. The prior case
        // gets both of its notices from the change itself, each with the old value "a", the first
        // one marked as prior.
        ASSERT_TRUE(platform::addObserver(object, &recorder, QStringLiteral("name"), c.options, &context));
        ASSERT_TRUE(platform::setValueForKey(object, QStringLiteral("b"), QStringLiteral("name")));
        platform::setValueForKey(object, QStringLiteral("c"), QStringLiteral("other")); // another key: not told
        // This has to stop the test on a mismatch, because the loop below indexes the notices by
        // the expected count.
        ASSERT_EQ(recorder.notices.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const Notice &seen = recorder.notices[i];
            EXPECT_EQ(seen.keyPath, c.expected[i].keyPath) << c.name;
            EXPECT_EQ(seen.newValue, c.expected[i].newValue) << c.name << " notice " << i;
            EXPECT_EQ(seen.oldValue, c.expected[i].oldValue) << c.name << " notice " << i;
            EXPECT_EQ(seen.isPrior, c.expected[i].isPrior) << c.name << " notice " << i;
            EXPECT_EQ(seen.context, &context) << c.name;
        }
    }
}

TEST(KeyValueObserving, AKeyPathFollowsTheObjectsItLeadsThrough)
{
    QVariant first = dictionary({{"name", QStringLiteral("first")}});
    QVariant second = dictionary({{"name", QStringLiteral("second")}});
    QVariant root = dictionary({});
    ASSERT_TRUE(platform::setValueForKey(root, first, QStringLiteral("child")));

    Recorder recorder;
    ASSERT_TRUE(platform::addObserver(root, &recorder, QStringLiteral("child.name"), NSKeyValueObservingOptionNew, nullptr));

    // Five changes give four notices. Renaming the first child is told, replacing the child
    // reports the name of the second, and renaming the first again is silent because the path no
    // longer leads through it. Renaming the second is told, and clearing the child gives an empty
    // value, as the path then ends early.
    platform::setValueForKey(first, QStringLiteral("first, renamed"), QStringLiteral("name"));
    platform::setValueForKey(root, second, QStringLiteral("child"));
    platform::setValueForKey(first, QStringLiteral("first, no longer on the path"), QStringLiteral("name"));
    platform::setValueForKey(second, QStringLiteral("second, renamed"), QStringLiteral("name"));
    platform::setValueForKey(root, QVariant(), QStringLiteral("child"));

    std::vector<QVariant> seen;
    for (const Notice &notice : recorder.notices) {
        EXPECT_EQ(notice.keyPath, QStringLiteral("child.name"));
        seen.push_back(notice.newValue);
    }
    EXPECT_EQ(seen, (std::vector<QVariant>{QStringLiteral("first, renamed"), QStringLiteral("second"),
                                           QStringLiteral("second, renamed"), QVariant()}));
}

TEST(KeyValueObserving, RegistrationsEndWithRemovalAndWithTheObserver)
{
    QVariant object = dictionary({{"name", QStringLiteral("a")}});
    Recorder kept;
    // With no options a notice still arrives, only without values, so counting the notices is
    // enough in this test.
    ASSERT_TRUE(platform::addObserver(object, &kept, QStringLiteral("name"), 0, nullptr));
    {
        // An observer that goes away without removing itself is never told again.
        std::optional<Recorder> gone(std::in_place);
        ASSERT_TRUE(platform::addObserver(object, &*gone, QStringLiteral("name"), 0, nullptr));
        // Runs the recorder's destructor while the object and its registration list are still
        // alive, which a recorder declared beside the object would not do.
        gone.reset();
    }
    platform::setValueForKey(object, QStringLiteral("b"), QStringLiteral("name"));
    EXPECT_EQ(kept.notices.size(), 1u);

    EXPECT_TRUE(platform::removeObserver(object, &kept, QStringLiteral("name")));
    // The first removal took the only registration, so the same call now finds nothing and returns
    // false.
    EXPECT_FALSE(platform::removeObserver(object, &kept, QStringLiteral("name")));
    platform::setValueForKey(object, QStringLiteral("c"), QStringLiteral("name"));
    EXPECT_EQ(kept.notices.size(), 1u);

    // Plain values and nil have no identity to observe.
    EXPECT_FALSE(platform::addObserver(QVariantMap(), &kept, QStringLiteral("name"), 0, nullptr));
    EXPECT_FALSE(platform::addObserver(QVariant(), &kept, QStringLiteral("name"), 0, nullptr));
    EXPECT_FALSE(platform::addObserver(object, &kept, QString(), 0, nullptr));
}

TEST(KeyValueObserving, ARefusedChangeIsNotAnnounced)
{
    // The temporary dictionary lives until the end of this full expression, so it may be
    // dereferenced for the copy.
    auto immutable = platform::deepCopy(*dictionary({{"name", QStringLiteral("a")}}).value<PlistRef>(),
                                        PlistMutability::Immutable);
    QVariant object = QVariant::fromValue(immutable);
    Recorder recorder;
    // An immutable dictionary still accepts an observer; it is only the change that is refused.
    ASSERT_TRUE(platform::addObserver(object, &recorder, QStringLiteral("name"), NSKeyValueObservingOptionOld, nullptr));
    EXPECT_FALSE(platform::setValueForKey(object, QStringLiteral("b"), QStringLiteral("name")));
    EXPECT_TRUE(recorder.notices.empty());
    platform::removeObserver(object, &recorder, QStringLiteral("name"));
}

// An object that announces its own changes, as a controller does.
class Announcer : public NSKeyValueObserving
{
public:
    void replace()
    {
        willChangeValueForKey(QStringLiteral("paths"));
        didChangeValueForKey(QStringLiteral("paths"));
    }
    // Announces the change without the call that normally goes before it; observers are still
    // expected to hear of it.
    void replaceWithoutWarning() { didChangeValueForKey(QStringLiteral("paths")); }
};

// Another base first, so that the announcing part is not at the object's start.
class Padding
{
public:
    virtual ~Padding() = default;
    long padding = 0;
};
class LaterAnnouncer : public Padding, public Announcer
{
};

TEST(KeyValueObserving, AnnouncersTellFunctionObserversUntilTheyEnd)
{
    // Only the addresses of these two matter: they are the identities under which functions are
    // registered and removed.
    const int first = 0;
    const int second = 0;
    QStringList heard;
    {
        LaterAnnouncer announcer;
        // The functions write to heard by reference, so it is declared outside the block and
        // outlives the announcer.
        announcer.addObserver(&first, QStringLiteral("paths"), [&] { heard << QStringLiteral("first"); });
        announcer.addObserver(&second, QStringLiteral("paths"), [&] { heard << QStringLiteral("second"); });
        announcer.addObserver(&second, QStringLiteral("other"), [&] { heard << QStringLiteral("other"); });
        announcer.replace();
        // The full replacement gave "first" and "second"; after this removal the next announcement
        // adds only another "second". The function for "other" stays silent, since that key is not
        // announced.
        announcer.removeObserver(&first, QStringLiteral("paths"));
        announcer.replaceWithoutWarning();
    }
    EXPECT_EQ(heard, QStringList({"first", "second", "second"}));

    // A new announcer, wherever it lands, starts with no observers.
    LaterAnnouncer newcomer;
    newcomer.replace();
    EXPECT_EQ(heard.size(), 3);
}

} // namespace
