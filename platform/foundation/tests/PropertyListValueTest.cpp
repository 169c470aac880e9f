/*
 * Pins down how property list values behave in memory, without reading or writing files. Values
 * come from static factories, are held through shared PlistRef handles and are read back with
 * typed accessors, which give an empty optional or a null pointer when the type differs.
 * Containers are created mutable or immutable, and their changing calls report a refusal through a
 * bool. Later tests cover equality and deepCopy(), which must cope with shared children, cycles
 * and extreme nesting, and then the conversion between PlistDate and QDateTime. Each test builds
 * its own values, so their order does not matter.
 */
#include "platform/foundation/PropertyListValue.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <cmath>
#include <limits>

using namespace platform;

namespace {

TEST(PropertyListValue, TypedAccessorsGiveNothingOnAMismatch)
{
    const PlistRef text = PlistValue::fromString(QStringLiteral("hello"));
    EXPECT_EQ(text->type(), PlistValue::Type::String);
    EXPECT_EQ(text->asString(), QStringLiteral("hello"));
    EXPECT_FALSE(text->asInteger());
    EXPECT_FALSE(text->asBool());
    EXPECT_FALSE(text->asNumber());
    EXPECT_FALSE(text->asData());
    EXPECT_EQ(text->asArray(), nullptr);
    EXPECT_EQ(text->asDictionary(), nullptr);

    EXPECT_EQ(PlistValue::fromBool(true)->asBool(), true);
    EXPECT_EQ(PlistValue::fromReal(2.5)->asReal(), 2.5);
    EXPECT_EQ(PlistValue::fromReal(2.5)->asNumber(), 2.5);
    // asNumber() accepts integers and reals alike, while asReal() is strict: the integer 7 gives
    // 7.0 from the first and nothing from the second.
    EXPECT_EQ(PlistValue::fromInteger(7)->asNumber(), 7.0);
    EXPECT_FALSE(PlistValue::fromInteger(7)->asReal());
    EXPECT_EQ(PlistValue::fromData("ab\0c")->asData(), QByteArray("ab\0c"));
    EXPECT_EQ(PlistValue::fromUid(42)->asUid(), 42u);
    // A UID is a type of its own, so it does not answer as an integer even though it carries a
    // number.
    EXPECT_FALSE(PlistValue::fromUid(42)->asInteger());
    EXPECT_EQ(PlistValue::fromDate(PlistDate{12.5})->asDate(), PlistDate{12.5});
}

TEST(PropertyListValue, SignedAndUnsignedIntegersStayApart)
{
    const PlistRef minusOne = PlistValue::fromInteger(-1);
    EXPECT_EQ(minusOne->asInteger(), -1);
    EXPECT_FALSE(minusOne->asUnsigned());
    EXPECT_FALSE(minusOne->isUnsignedInteger());

    // The largest quint64 has the same bit pattern as -1. The value must therefore remember its
    // signedness, and asInteger() gives nothing rather than wrapping round to -1.
    const PlistRef huge = PlistValue::fromUnsigned(std::numeric_limits<quint64>::max());
    EXPECT_TRUE(huge->isUnsignedInteger());
    EXPECT_EQ(huge->asUnsigned(), std::numeric_limits<quint64>::max());
    EXPECT_FALSE(huge->asInteger());
    EXPECT_FALSE(*minusOne == *huge); // same 64 bits, different values

    // Up to INT64_MAX an unsigned value is a plain integer.
    EXPECT_TRUE(*PlistValue::fromUnsigned(5) == *PlistValue::fromInteger(5));
    // The flag says that the value needs the unsigned range, not which factory made it: 5 fits in
    // a qint64, so it answers false.
    EXPECT_FALSE(PlistValue::fromUnsigned(5)->isUnsignedInteger());
    EXPECT_EQ(PlistValue::fromInteger(5)->asUnsigned(), 5u);
}

TEST(PropertyListValue, ImmutableContainersRefuseChanges)
{
    // The element goes in through create(), because an immutable array takes no additions
    // afterwards.
    auto array = PlistArray::create(PlistMutability::Immutable, {PlistValue::fromInteger(1)});
    EXPECT_FALSE(array->isMutable());
    EXPECT_FALSE(array->append(PlistValue::fromInteger(2)));
    EXPECT_FALSE(array->insert(0, PlistValue::fromInteger(2)));
    EXPECT_FALSE(array->replace(0, PlistValue::fromInteger(2)));
    EXPECT_FALSE(array->removeAt(0));
    EXPECT_FALSE(array->clear());
    // The refused calls must also leave the contents as they were, with the one original element.
    EXPECT_EQ(array->count(), 1);

    auto dictionary = PlistDictionary::create(PlistMutability::Immutable);
    EXPECT_FALSE(dictionary->set(QStringLiteral("a"), PlistValue::fromInteger(1)));
    EXPECT_FALSE(dictionary->remove(QStringLiteral("a")));
    // Clearing is refused even with nothing to clear, so the answer does not depend on the
    // contents.
    EXPECT_FALSE(dictionary->clear());
    EXPECT_EQ(dictionary->count(), 0);
}

TEST(PropertyListValue, MutableContainersRefuseNullAndBadIndexes)
{
    auto array = PlistArray::create();
    EXPECT_FALSE(array->append(nullptr));
    // Index 1 is past the end of an empty array and is refused; index 0 would be the only valid
    // place to insert.
    EXPECT_FALSE(array->insert(1, PlistValue::fromInteger(1)));
    EXPECT_FALSE(array->removeAt(0));
    // Reading out of range, negative indexes included, gives null instead of asserting as a plain
    // Qt list does in debug builds.
    EXPECT_EQ(array->at(0), nullptr);
    EXPECT_EQ(array->at(-1), nullptr);
    EXPECT_TRUE(array->append(PlistValue::fromInteger(1)));
    // Inserting at 0 moves the existing 1 up to index 1, which the next two checks confirm.
    EXPECT_TRUE(array->insert(0, PlistValue::fromInteger(0)));
    EXPECT_EQ(array->at(0)->asInteger(), 0);
    EXPECT_EQ(array->at(1)->asInteger(), 1);
    EXPECT_TRUE(array->removeAt(0));
    EXPECT_EQ(array->count(), 1);

    auto dictionary = PlistDictionary::create();
    EXPECT_FALSE(dictionary->set(QStringLiteral("a"), nullptr));
}

TEST(PropertyListValue, DictionariesKeepKeyOrderAndReplaceInPlace)
{
    auto dictionary = PlistDictionary::create();
    for (const char *key : {"zeta", "alpha", "mid"})
        dictionary->set(QString::fromLatin1(key), PlistValue::fromString(QString::fromLatin1(key)));
    EXPECT_EQ(dictionary->keys(), (QStringList{"zeta", "alpha", "mid"}));
    // Setting an existing key swaps its value, here a string for an integer, but keeps its place
    // between "zeta" and "mid".
    dictionary->set(QStringLiteral("alpha"), PlistValue::fromInteger(1));
    EXPECT_EQ(dictionary->keys(), (QStringList{"zeta", "alpha", "mid"}));
    EXPECT_EQ(dictionary->integerForKey(QStringLiteral("alpha")), 1);
    EXPECT_TRUE(dictionary->remove(QStringLiteral("zeta")));
    EXPECT_EQ(dictionary->keys(), (QStringList{"alpha", "mid"}));
    EXPECT_EQ(dictionary->stringForKey(QStringLiteral("mid")), QStringLiteral("mid"));
    EXPECT_FALSE(dictionary->stringForKey(QStringLiteral("alpha"))); // an integer
    EXPECT_FALSE(dictionary->stringForKey(QStringLiteral("zeta")));  // gone
    EXPECT_EQ(dictionary->arrayForKey(QStringLiteral("mid")), nullptr);
    EXPECT_EQ(dictionary->dictionaryForKey(QStringLiteral("none")), nullptr);
}

// Uses enough keys, with removals in between, to catch a lookup whose stored positions go stale
// when earlier entries are taken out.
TEST(PropertyListValue, LargeDictionariesFindEveryKey)
{
    auto dictionary = PlistDictionary::create();
    for (int i = 0; i < 100; ++i)
        dictionary->set(QString::number(i), PlistValue::fromInteger(i));
    // Removes 0, 3, 6 up to 99, which is 34 keys and leaves 66.
    for (int i = 0; i < 100; i += 3)
        dictionary->remove(QString::number(i));
    // Key 50 is not a multiple of 3, so it is still present and is replaced in place. Key 0 was
    // removed, so setting it again appends it at the end.
    dictionary->set(QStringLiteral("50"), PlistValue::fromInteger(-50));
    dictionary->set(QStringLiteral("0"), PlistValue::fromInteger(1000));
    QStringList expected;
    for (int i = 0; i < 100; ++i)
        if (i % 3)
            expected << QString::number(i);
    expected << QStringLiteral("0");
    EXPECT_EQ(dictionary->keys(), expected);
    // Starts at 1 because 0 is back with a new value and is checked separately below.
    for (int i = 1; i < 100; ++i) {
        const auto value = dictionary->integerForKey(QString::number(i));
        if (i % 3 == 0)
            EXPECT_FALSE(value) << i;
        else
            EXPECT_EQ(value, i == 50 ? -50 : i) << i;
    }
    EXPECT_EQ(dictionary->integerForKey(QStringLiteral("0")), 1000);
    EXPECT_TRUE(dictionary->clear());
    EXPECT_FALSE(dictionary->contains(QStringLiteral("1")));
    // Adding a key after clear() shows that no old position or value for it is left behind.
    dictionary->set(QStringLiteral("1"), PlistValue::fromBool(true));
    EXPECT_EQ(dictionary->boolForKey(QStringLiteral("1")), true);
}

TEST(PropertyListValue, EntriesKeepTheirIdentity)
{
    auto array = PlistArray::create();
    const PlistRef first = PlistValue::fromString(QStringLiteral("same"));
    const PlistRef second = PlistValue::fromString(QStringLiteral("same"));
    array->append(first);
    array->append(second);
    // The search goes by address, not by equality: the equal string at index 0 is passed over, and
    // a third equal string that was not added gives -1.
    EXPECT_EQ(array->indexOfIdenticalObject(second.get()), 1);
    EXPECT_EQ(array->at(1), second);
    EXPECT_EQ(array->indexOfIdenticalObject(PlistValue::fromString(QStringLiteral("same")).get()), -1);

    // asArray() gives the very same object, shared.
    PlistRef asValue = array;
    EXPECT_EQ(asValue->asArray().get(), array.get());
}

TEST(PropertyListValue, EqualityIsExactAboutReals)
{
    // Equality here differs from the C++ operator on doubles, where NaN is unequal to itself and
    // 0.0 equals -0.0. The round-trip tests depend on this to notice a lost sign or to accept a
    // NaN that came back.
    EXPECT_TRUE(*PlistValue::fromReal(std::nan("")) == *PlistValue::fromReal(std::nan("")));
    EXPECT_FALSE(*PlistValue::fromReal(0.0) == *PlistValue::fromReal(-0.0));
    EXPECT_FALSE(*PlistValue::fromReal(1.0) == *PlistValue::fromInteger(1));
    EXPECT_FALSE(*PlistValue::fromReal(1.0) == *PlistValue::fromDate(PlistDate{1.0}));
    EXPECT_FALSE(*PlistValue::fromUid(1) == *PlistValue::fromInteger(1));
}

TEST(PropertyListValue, EqualityWalksContainersInOrder)
{
    auto a = PlistDictionary::create();
    auto b = PlistDictionary::create();
    a->set(QStringLiteral("x"), PlistValue::fromInteger(1));
    a->set(QStringLiteral("y"), PlistValue::fromInteger(2));
    b->set(QStringLiteral("y"), PlistValue::fromInteger(2));
    b->set(QStringLiteral("x"), PlistValue::fromInteger(1));
    EXPECT_FALSE(*a == *b); // order matters
    // Removing "y" and setting it again moves it behind "x", so both dictionaries then have the
    // order x, y.
    b->remove(QStringLiteral("y"));
    b->set(QStringLiteral("y"), PlistValue::fromInteger(2));
    EXPECT_TRUE(*a == *b);
    // Mutability is not part of the value.
    EXPECT_TRUE(*deepCopy(*a, PlistMutability::Immutable) == *a);
}

TEST(PropertyListValue, DeepCopyGivesFreshObjectsWithTheMutabilityAsked)
{
    // One immutable array is placed under two keys, so the copy can be checked for both changed
    // mutability and kept sharing.
    auto inner = PlistArray::create(PlistMutability::Immutable, {PlistValue::fromString(QStringLiteral("a"))});
    auto builder = PlistDictionary::create();
    builder->set(QStringLiteral("list"), inner);
    builder->set(QStringLiteral("again"), inner);

    const PlistRef copy = deepCopy(*builder, PlistMutability::Mutable);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(*copy == *builder);
    const auto list = copy->asDictionary()->arrayForKey(QStringLiteral("list"));
    ASSERT_TRUE(list);
    EXPECT_NE(list.get(), inner.get());
    // Leaves are copied too, so even the string inside the list is a new object.
    EXPECT_NE(list->at(0).get(), inner->at(0).get());
    EXPECT_TRUE(list->isMutable());
    EXPECT_TRUE(list->append(PlistValue::fromBool(false)));
    // The sharing is kept: both keys name the one copied array.
    EXPECT_EQ(copy->asDictionary()->arrayForKey(QStringLiteral("again")), list);
    // The append above went to the copy only; the source array still has one element.
    EXPECT_EQ(inner->count(), 1);
}

TEST(PropertyListValue, CyclesInCallerBuiltValuesDoNotHang)
{
    auto array = PlistArray::create();
    array->append(PlistValue::fromInteger(1));
    // The array now holds a reference to itself, so its reference count cannot reach zero until
    // the contents are cleared.
    array->append(array);
    const PlistRef copy = deepCopy(*array, PlistMutability::Mutable);
    // The copied cycle must close on the copy itself, not lead back into the source array.
    EXPECT_EQ(copy->asArray()->at(1), copy);
    EXPECT_TRUE(*copy == *array);
    array->clear(); // break the cycle so the test does not leak
    copy->asArray()->clear();
}

TEST(PropertyListValue, VeryDeepCallerBuiltValuesNeverRecurse)
{
    // Deeper than any C++ stack would take recursively: comparing, copying
    // and releasing all walk an explicit list.
    auto build = [] {
        // Wraps one bool 300,000 times, a dictionary for even i and an array for odd i, so both
        // container kinds are on the path. The last i is 299,999, which makes the outermost value
        // an array.
        PlistRef value = PlistValue::fromBool(true);
        for (int i = 0; i < 300'000; ++i) {
            if (i % 2) {
                value = PlistArray::create(PlistMutability::Immutable, {value});
            } else {
                auto dictionary = PlistDictionary::create();
                dictionary->set(QStringLiteral("k"), value);
                value = dictionary;
            }
        }
        return value;
    };
    PlistRef a = build();
    PlistRef b = build();
    EXPECT_TRUE(*a == *b);
    PlistRef copy = deepCopy(*a, PlistMutability::Immutable);
    EXPECT_TRUE(*copy == *a);
    // Dropping the last handle frees the whole chain, so each reset exercises the release of
    // 300,001 nested values.
    a.reset();
    b.reset();
    copy.reset();
}

TEST(PropertyListValue, DatesConvertToDateTimes)
{
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    EXPECT_EQ(PlistDate::fromDateTime(reference).secondsSince2001, 0.0);
    // 86400.5 seconds is one day and 500 ms, so the fraction must survive as milliseconds.
    EXPECT_EQ(PlistDate{86400.5}.toDateTime(), reference.addMSecs(86400500));
    // 1970 lies 11,323 days before 2001, and 11,323 times 86,400 is 978,307,200, negative because
    // it comes earlier.
    EXPECT_EQ(PlistDate::fromDateTime(QDateTime(QDate(1970, 1, 1), QTime(0, 0), QTimeZone::utc())).secondsSince2001,
              -978307200.0);
    EXPECT_FALSE(PlistDate{std::nan("")}.toDateTime().isValid());
}

} // namespace
