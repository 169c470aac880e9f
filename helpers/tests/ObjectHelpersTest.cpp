/*
 * Checks three groups of helpers: reading and writing through key paths, copying named values
 * between containers, and observing changes. The key-path tests build a small property list,
 * change it through the setter and read the names back to see the effect. The observation test
 * drives two mutable records through one fixed series of changes and compares what a recording
 * observer heard. There each observation is stopped before the next one starts, because all rounds
 * share the same records and the same recorder.
 */
#include "helpers/TNCoreUtils/ValueCopying.h"
#include "helpers/TNUtils/KeyPaths.h"
#include "helpers/TNUtils/Observation.h"

#include "platform/foundation/KeyValueCoding.h"
#include "platform/foundation/ObjectFormatting.h"

#include <gtest/gtest.h>

namespace {

using namespace TNCoreUtils;
using namespace TNUtils;
using platform::PlistMutability;
using platform::PlistRef;

// {"items": [{"name": "zero"}, {"name": "one"}, {"name": "two"}]} as a
// mutable property list, the shape a preference file gives.
QVariant itemsObject(PlistMutability mutability = PlistMutability::Mutable)
{
    const QVariantMap value{{QStringLiteral("items"),
                             QVariantList{QVariantMap{{QStringLiteral("name"), QStringLiteral("zero")}},
                                          QVariantMap{{QStringLiteral("name"), QStringLiteral("one")}},
                                          QVariantMap{{QStringLiteral("name"), QStringLiteral("two")}}}}};
    // The mutability given here decides whether later sets are accepted. The same content in
    // immutable form is what the refusal test relies on.
    return QVariant::fromValue(platform::plistFromValue(value, mutability));
}

// Reads the list back through the same key-path getter that the tests check, then takes "name"
// from each element in order. If "items" is missing or is no list, the result is an empty list,
// not a failure.
QStringList names(const QVariant &object)
{
    QStringList all;
    // value_or returns a list of its own, which the range-for keeps alive for the whole loop. A
    // reference into the temporary optional would dangle.
    for (const QVariant &item : platform::elementsOf(tnValueForKeyPath(object, QStringLiteral("items"))).value_or(QVariantList()))
        all << platform::description(platform::valueForKey(item, QStringLiteral("name")));
    return all;
}

// A path is walked part by part: for "items.2.name" the key "items" gives the list, 2 picks the
// third element and "name" gives "two". As soon as a part leads nowhere, the whole read yields an
// empty QVariant. With three elements the valid indexes are 0 to 2.
TEST(KeyPaths, ReadThroughArraysByIndex)
{
    const QVariant object = itemsObject();
    const struct {
        const char *path;
        QVariant expected;
    } cases[] = {
        {"items.2.name", QStringLiteral("two")},
        {"items.0.name", QStringLiteral("zero")},
        {"items.7.name", QVariant()},            // past the end
        {"items.3", QVariant()},                 // just past the end
        {"items.x.name", QVariant()},            // no index: not element 0
        {"items.-1.name", QVariant()},
        {"items.1.name.more", QVariant()},       // a string has no keys
        {"nothing.2.name", QVariant()},
        {"items..name", QVariant()},
    };
    for (const auto &c : cases)
        EXPECT_TRUE(platform::isEqual(tnValueForKeyPath(object, QString::fromLatin1(c.path)), c.expected)) << c.path;
}

// An empty value means removal, so the same call removes, replaces or appends depending on the
// value and the index. An append closes up to the end: "items.9" on three elements puts the new
// one at index 3, with no gap filled in between.
TEST(KeyPaths, SetRemovesReplacesOrAppendsAtTheEnd)
{
    const struct {
        const char *name;
        const char *path;
        QVariant value;
        // The expected return value. It tells whether the path could be followed, not whether
        // something changed: removing at "items.5" is accepted although the list stays the same.
        bool accepted;
        QStringList namesAfter;
    } cases[] = {
        {"nil removes the first", "items.0", QVariant(), true, {"one", "two"}},
        {"nil past the end removes nothing", "items.5", QVariant(), true, {"zero", "one", "two"}},
        {"a value past the end is appended", "items.9", QVariantMap{{QStringLiteral("name"), QStringLiteral("nine")}},
         true, {"zero", "one", "two", "nine"}},
        {"a value in range replaces", "items.1", QVariantMap{{QStringLiteral("name"), QStringLiteral("new")}}, true,
         {"zero", "new", "two"}},
        {"a key through the array", "items.2.name", QStringLiteral("renamed"), true, {"zero", "one", "renamed"}},
        {"no index changes nothing", "items.x", QVariant(), false, {"zero", "one", "two"}},
        {"a path that leads nowhere", "items.7.name", QStringLiteral("lost"), false, {"zero", "one", "two"}},
    };
    for (const auto &c : cases) {
        // Built anew for each case, since the setter changes the object in place and the expected
        // names assume the three original elements.
        QVariant object = itemsObject();
        EXPECT_EQ(tnSetValue(object, c.value, QString::fromLatin1(c.path)), c.accepted) << c.name;
        // Checked for refused sets too, so a set that returns false must also leave the list
        // untouched.
        EXPECT_EQ(names(object), c.namesAfter) << c.name;
    }
}

TEST(KeyPaths, AnImmutableContainerRefusesAndStaysAsItWas)
{
    QVariant object = itemsObject(PlistMutability::Immutable);
    EXPECT_FALSE(tnSetValue(object, QVariant(), QStringLiteral("items.0")));
    // The path goes through the array into one of its dictionaries, so the refusal has to hold for
    // nested containers as well as for the array itself.
    EXPECT_FALSE(tnSetValue(object, QStringLiteral("x"), QStringLiteral("items.0.name")));
    EXPECT_EQ(names(object), QStringList({"zero", "one", "two"}));
}

TEST(ValueCopying, CopiesNamedValuesAndLeavesOutMissingOnes)
{
    const QVariant source = QVariantMap{{QStringLiteral("a"), 1}, {QStringLiteral("b"), QStringLiteral("two")}};

    // A plain map rather than a property list, so this covers a target whose contents live in the
    // QVariant itself. "c" is not among the copied keys and must survive.
    QVariant target = QVariantMap{{QStringLiteral("c"), 3}, {QStringLiteral("z"), 26}};
    EXPECT_TRUE(tnSetValuesFrom(target, source, {QStringLiteral("a"), QStringLiteral("z")}));
    // "z" is missing in the source, so it is copied as nil: removed.
    EXPECT_TRUE(platform::isEqual(target, QVariantMap{{QStringLiteral("a"), 1}, {QStringLiteral("c"), 3}}));

    QVariant mutablePlist = QVariant::fromValue(platform::plistFromValue(QVariantMap{{QStringLiteral("c"), 3}}));
    // Without a list of keys, all values of the source are copied. Keys that only the target has,
    // here "c", are kept.
    EXPECT_TRUE(tnSetValuesFrom(mutablePlist, source));
    EXPECT_TRUE(platform::isEqual(mutablePlist, QVariantMap{{QStringLiteral("a"), 1}, {QStringLiteral("b"), QStringLiteral("two")},
                                                            {QStringLiteral("c"), 3}}));

    QVariant immutable = QVariant::fromValue(platform::plistFromValue(QVariantMap(), PlistMutability::Immutable));
    EXPECT_FALSE(tnSetValueFrom(immutable, source, QStringLiteral("a")));

    // A key missing in the source is left out of the new dictionary and not stored as an empty
    // value, so asking for "b" and "missing" gives one entry.
    EXPECT_EQ(tnDictionaryWithDictionary(source, {QStringLiteral("b"), QStringLiteral("missing")}),
              (QVariantMap{{QStringLiteral("b"), QStringLiteral("two")}}));
    // The optional is dereferenced without a check, which holds because itemsObject() always has a
    // list under "items".
    const QVariantList trimmed = tnMutableArrayWithTrimmedObjectsForKeys(
        *platform::elementsOf(tnValueForKeyPath(itemsObject(), QStringLiteral("items"))), {QStringLiteral("name")});
    ASSERT_EQ(trimmed.size(), 3);
    EXPECT_EQ(trimmed.at(1).toMap(), (QVariantMap{{QStringLiteral("name"), QStringLiteral("one")}}));
}

// Turns each notification into one line of the form "id.keyPath=newValue", so a test can compare
// objects, keys, values and order in a single list. The id is read from the object when the
// notification arrives, so a change of "id" itself already shows the new id in front.
class Recorder final : public NSKeyValueObserver
{
public:
    void observeValueForKeyPath(const QString &keyPath, const QVariant &object, const NSKeyValueChange &change,
                                void *) override
    {
        heard << platform::description(platform::valueForKey(object, QStringLiteral("id"))) + QLatin1Char('.') + keyPath
                + QLatin1Char('=') + platform::description(change.newValue);
    }
    QStringList heard;
};

// Both counters start at 0 and the id names the record in the recorder's lines. The property list
// is mutable and shared by copies of the QVariant, so a change made through one copy is noticed by
// observers registered through another.
QVariant record(const char *id)
{
    return QVariant::fromValue(platform::plistFromValue(
        QVariantMap{{QStringLiteral("id"), QString::fromLatin1(id)}, {QStringLiteral("a"), 0}, {QStringLiteral("b"), 0}}));
}

TEST(Observation, ManyObjectsAndKeyPathsAtOnce)
{
    QVariant first = record("first");
    QVariant second = record("second");
    const QVariantList both{first, second};
    Recorder recorder;

    // Makes the same four changes each time and returns what was heard of them. From the second
    // round on, "a" and "b" are set to the values they already have, and the expectations still
    // count these as changes.
    auto change = [&] {
        recorder.heard.clear();
        platform::setValueForKey(first, 1, QStringLiteral("a"));
        platform::setValueForKey(second, 2, QStringLiteral("b"));
        platform::setValueForKey(second, 3, QStringLiteral("id"));
        // Puts the id back, so that the next round's lines start with "second" again instead of
        // "3".
        platform::setValueForKey(second, QStringLiteral("second"), QStringLiteral("id"));
        return recorder.heard;
    };
    const QStringList nothing;

    ASSERT_TRUE(tnStartObserving(&recorder, first, QStringLiteral("a"), NSKeyValueObservingOptionNew, nullptr));
    EXPECT_EQ(change(), QStringList({"first.a=1"}));
    tnStopObserving(&recorder, first, QStringLiteral("a"));
    EXPECT_EQ(change(), nothing);

    ASSERT_TRUE(tnStartObservingForKeyPaths(&recorder, second, {QStringLiteral("a"), QStringLiteral("b")},
                                            NSKeyValueObservingOptionNew, nullptr));
    // "a" of the first record changes as well but is not observed here, and "a" of the second is
    // observed but never set, so one line remains.
    EXPECT_EQ(change(), QStringList({"second.b=2"}));
    tnStopObservingForKeyPaths(&recorder, second, {QStringLiteral("a"), QStringLiteral("b")});

    ASSERT_TRUE(tnStartObservingAllObjectsOf(&recorder, both, QStringLiteral("b"), NSKeyValueObservingOptionNew, nullptr));
    EXPECT_EQ(change(), QStringList({"second.b=2"}));
    tnStopObservingAllObjectsOf(&recorder, both, QStringLiteral("b"));

    ASSERT_TRUE(tnStartObservingAllObjectsOfForKeyPaths(&recorder, both, {QStringLiteral("a"), QStringLiteral("b")},
                                                        NSKeyValueObservingOptionNew, nullptr));
    EXPECT_EQ(change(), QStringList({"first.a=1", "second.b=2"}));
    tnStopObservingAllObjectsOfForKeyPaths(&recorder, both, {QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_EQ(change(), nothing);

    ASSERT_TRUE(tnStartObservingAllKeysOfAllObjectsOf(&recorder, both, NSKeyValueObservingOptionNew, nullptr));
    // The two id changes are heard here because all keys are observed. The third line starts with
    // "3" since the record already carries the new id when the recorder reads it.
    EXPECT_EQ(change(), QStringList({"first.a=1", "second.b=2", "3.id=3", "second.id=second"}));
    tnStopObservingAllKeysOfAllObjectsOf(&recorder, both);
    EXPECT_EQ(change(), nothing);

    // A plain value cannot be observed: the others still are.
    EXPECT_FALSE(tnStartObservingAllObjectsOf(&recorder, {QVariantMap(), first}, QStringLiteral("a"), 0, nullptr));
    // With options 0 the notification carries no new value, so its description is "(null)"
    // although "a" was set to 1.
    EXPECT_EQ(change(), QStringList({"first.a=(null)"}));
}

} // namespace
