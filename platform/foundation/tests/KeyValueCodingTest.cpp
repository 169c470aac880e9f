/*
 * Checks reading and writing by key or dotted path through maps, lists, property lists, Qt objects
 * and records that implement NSKeyValueCoding, along with the equality and conversions that go
 * with them. Most tests are tables run through one loop that prints the case on failure. Values
 * are mostly compared with platform::isEqual, which takes 2 and 2.0 or a list and a string list as
 * equal, so an exact type needs its own check. Maps and lists change inside the target variant,
 * while Qt objects and records are reached through pointers and change for every holder.
 */
#include "platform/foundation/KeyValueCoding.h"

#include <QDateTime>
#include <QObject>

#include <gtest/gtest.h>

namespace {

using platform::PlistArray;
using platform::PlistDictionary;
using platform::PlistMutability;
using platform::PlistRef;
using platform::PlistValue;

// The parameter turns a pointer to a dictionary or array into a PlistRef before it is wrapped, so
// the variant always holds that one type.
QVariant object(const PlistRef &plist)
{
    return QVariant::fromValue(plist);
}

// {"items": [{"name": "zero"}, {"name": "one"}, {"name": "two"}], "title": "list"}
PlistRef itemsDictionary(PlistMutability mutability)
{
    // The tree is built mutable at every level because append and set need it.
    auto items = PlistArray::create(PlistMutability::Mutable);
    for (const char *name : {"zero", "one", "two"}) {
        auto item = PlistDictionary::create(PlistMutability::Mutable);
        item->set(QStringLiteral("name"), PlistValue::fromString(QString::fromLatin1(name)));
        items->append(item);
    }
    auto root = PlistDictionary::create(PlistMutability::Mutable);
    root->set(QStringLiteral("items"), items);
    root->set(QStringLiteral("title"), PlistValue::fromString(QStringLiteral("list")));
    // A mutable request gets the tree just built. Otherwise a deep copy carries the requested
    // mutability.
    return mutability == PlistMutability::Mutable ? PlistRef(root) : platform::deepCopy(*root, mutability);
}

// A record of our own with one settable key and one read-only key.
class Record final : public NSKeyValueCoding
{
public:
    // An unknown key gives an invalid variant, which stands for nil in these tests. A name that
    // was never set reads the same way.
    QVariant valueForKey(const QString &key) const override
    {
        if (key == QLatin1String("name"))
            return name;
        if (key == QLatin1String("fixed"))
            return QStringLiteral("fixed");
        return {};
    }
    // Every key but "name" is refused and leaves the record as it was, including "fixed", which
    // can be read.
    bool setValue(const QVariant &value, const QString &key) override
    {
        if (key != QLatin1String("name"))
            return false;
        name = value;
        return true;
    }
    QStringList allKeys() const override { return {QStringLiteral("name"), QStringLiteral("fixed")}; }

    QVariant name;
};

// The MEMBER property can be read and written through m_title, while count has only a getter.
// Q_OBJECT in a source file is why the generated moc file is included at the end.
class Widget : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title MEMBER m_title)
    Q_PROPERTY(int count READ count CONSTANT)
public:
    int count() const { return 7; }
    QString m_title = QStringLiteral("widget");
};

TEST(KeyValueCoding, ArrayKeysAreDecimalIndexesOnly)
{
    // Leading zeros are accepted, so "02" is 2. The largest index is 4294967295, the maximum of
    // quint32, and one more must give nothing instead of wrapping to 0. Signs, spaces and trailing
    // characters make a key no index at all.
    const struct {
        const char *key;
        std::optional<quint32> index;
    } cases[] = {
        {"0", 0u},
        {"2", 2u},
        {"02", 2u},
        {"4294967295", 4294967295u},
        {"4294967296", std::nullopt},
        {"99999999999", std::nullopt},
        {"", std::nullopt},
        {"+2", std::nullopt},
        {"-1", std::nullopt},
        {" 2", std::nullopt},
        {"2x", std::nullopt},
        {"x", std::nullopt},
        {"\xd9\xa2", std::nullopt}, // an Arabic-Indic two is a digit, but not a decimal ASCII one
    };
    // The keys are decoded as UTF-8 because the last one is two bytes that form a single
    // character.
    for (const auto &c : cases)
        EXPECT_EQ(platform::arrayIndexForKey(QString::fromUtf8(c.key)), c.index) << c.key;
}

TEST(KeyValueCoding, KeyPathsReachIntoEveryKindOfObject)
{
    auto record = std::make_shared<Record>();
    record->name = QStringLiteral("recorded");
    // The map below holds only a pointer to the widget, so the widget has to live as long as the
    // lookups.
    Widget widget;
    const QVariantMap map{
        {QStringLiteral("list"), QVariantList{QStringLiteral("a"), QVariantMap{{QStringLiteral("deep"), 42}}}},
        {QStringLiteral("strings"), QStringList{QStringLiteral("x"), QStringLiteral("y")}},
        {QStringLiteral("record"), QVariant::fromValue(NSKeyValueCodingRef(record))},
        {QStringLiteral("widget"), QVariant::fromValue(&widget)},
        {QStringLiteral("plist"), object(itemsDictionary(PlistMutability::Immutable))},
        {QStringLiteral("null"), platform::nullObject()},
    };
    // A path that leads nowhere gives nil, whether the index is past the end, the key is no index
    // or a step on the way is missing. For "plist.items.2.name" the steps are the map, the
    // dictionary, the array, its third element and that element's name, "two".
    const struct {
        const char *path;
        QVariant expected;
    } cases[] = {
        {"list.0", QStringLiteral("a")},
        {"list.1.deep", 42},
        {"list.2", QVariant()},
        {"list.x", QVariant()},
        {"strings.1", QStringLiteral("y")},
        {"record.name", QStringLiteral("recorded")},
        {"record.missing", QVariant()},
        {"widget.title", QStringLiteral("widget")},
        {"widget.count", 7},
        {"widget.nothing", QVariant()},
        {"plist.title", QStringLiteral("list")},
        {"plist.items.2.name", QStringLiteral("two")},
        {"plist.items.7.name", QVariant()},
        {"plist.items.two.name", QVariant()},
        {"null.anything", QVariant()},
        {"missing.anything", QVariant()},
        {"list.0.length", QVariant()}, // a string has no keys
    };
    for (const auto &c : cases) {
        const QVariant value = platform::valueForKeyPath(map, QString::fromLatin1(c.path));
        // isEqual tells nil from the null object, so "null.anything" must give nil and not hand
        // the null object on.
        EXPECT_TRUE(platform::isEqual(value, c.expected))
            << c.path << ": " << qPrintable(value.toString());
    }
}

TEST(KeyValueCoding, PropertyListScalarsComeOutAsPlainValuesAndContainersAsTheVeryObjects)
{
    const PlistRef root = itemsDictionary(PlistMutability::Mutable);
    const QVariant title = platform::valueForKey(object(root), QStringLiteral("title"));
    // The type is checked by itself because isEqual also takes a property-list string and a plain
    // string as equal.
    EXPECT_EQ(title.metaType(), QMetaType::fromType<QString>());
    const QVariant items = platform::valueForKey(object(root), QStringLiteral("items"));
    ASSERT_EQ(items.metaType(), QMetaType::fromType<PlistRef>());
    // The references are compared here, so a copy with the same content would not do.
    EXPECT_EQ(items.value<PlistRef>(), root->asDictionary()->value(QStringLiteral("items")));
}

TEST(KeyValueCoding, SettingFollowsEachKindOfContainer)
{
    // Two cases share this record, and the first of them sets its name to "set". The case with the
    // read-only reference makes a fresh record, so nil is the right value for its name afterwards.
    auto record = std::make_shared<Record>();
    // A refused change is checked twice: by the result, and by reading the key again, which must
    // give the old value. Setting nil on a dictionary or map removes the key and counts as
    // accepted, so the key then reads as nil.
    const struct {
        const char *name;
        QVariant object;
        const char *key;
        QVariant value;
        bool accepted;
        QVariant expectedAfter; // the value for the key afterwards
    } cases[] = {
        {"mutable dictionary", object(itemsDictionary(PlistMutability::Mutable)), "title", QStringLiteral("new"), true,
         QStringLiteral("new")},
        {"mutable dictionary, nil removes", object(itemsDictionary(PlistMutability::Mutable)), "title", QVariant(), true,
         QVariant()},
        {"immutable dictionary", object(itemsDictionary(PlistMutability::Immutable)), "title", QStringLiteral("new"),
         false, QStringLiteral("list")},
        {"value no property list holds", object(itemsDictionary(PlistMutability::Mutable)), "title",
         QVariant::fromValue(record.get()), false, QStringLiteral("list")},
        {"map", QVariantMap{{QStringLiteral("a"), 1}}, "a", 2, true, 2},
        {"map, nil removes", QVariantMap{{QStringLiteral("a"), 1}}, "a", QVariant(), true, QVariant()},
        {"list replaces", QVariantList{1, 2}, "1", 5, true, 5},
        {"list, key no index", QVariantList{1, 2}, "one", 5, false, QVariant()},
        {"string list takes a string", QStringList{QStringLiteral("a")}, "0", QStringLiteral("b"), true,
         QStringLiteral("b")},
        {"settable record", QVariant::fromValue(NSMutableKeyValueCodingRef(record)), "name", QStringLiteral("set"),
         true, QStringLiteral("set")},
        {"record's read-only key", QVariant::fromValue(NSMutableKeyValueCodingRef(record)), "fixed",
         QStringLiteral("x"), false, QStringLiteral("fixed")},
        {"read-only reference to a record", QVariant::fromValue(NSKeyValueCodingRef(std::make_shared<Record>())),
         "name", QStringLiteral("x"), false, QVariant()},
        {"nil", QVariant(), "a", 1, false, QVariant()},
        {"null object", platform::nullObject(), "a", 1, false, QVariant()},
        {"scalar", QStringLiteral("text"), "a", 1, false, QVariant()},
    };
    for (const auto &c : cases) {
        // setValueForKey changes its target in place and the cases are const, so it works on a
        // copy. For a map or list that copy is what changes. For a record both variants still
        // refer to the same object.
        QVariant target = c.object;
        EXPECT_EQ(platform::setValueForKey(target, c.value, QString::fromLatin1(c.key)), c.accepted) << c.name;
        EXPECT_TRUE(platform::isEqual(platform::valueForKey(target, QString::fromLatin1(c.key)), c.expectedAfter))
            << c.name;
    }
}

TEST(KeyValueCoding, QtObjectsSetDeclaredAndDynamicProperties)
{
    Widget widget;
    // The variant holds a pointer, so the changes show in the widget itself.
    QVariant target = QVariant::fromValue(&widget);
    EXPECT_TRUE(platform::setValueForKey(target, QStringLiteral("renamed"), QStringLiteral("title")));
    EXPECT_EQ(widget.m_title, QStringLiteral("renamed"));
    // A declared property without a setter is refused, and must not be hidden by a dynamic
    // property of the same name.
    EXPECT_FALSE(platform::setValueForKey(target, 3, QStringLiteral("count"))); // no setter
    // The widget declares no "note", so a dynamic property is made. QObject::setProperty returns
    // false in that case even though it stores the value, so its result alone cannot give the true
    // expected here.
    EXPECT_TRUE(platform::setValueForKey(target, QStringLiteral("extra"), QStringLiteral("note")));
    EXPECT_EQ(widget.property("note").toString(), QStringLiteral("extra"));
}

TEST(KeyValueCoding, ArraysReplaceAppendAndRemoveByIndex)
{
    // An index at or past the end appends one element without filling the gap: key "9" on three
    // elements puts the value at index 3. Nil removes the element and moves the later ones down.
    // Nil past the end changes nothing but is still accepted.
    const struct {
        const char *name;
        const char *key;
        QVariant value;
        QVariantList expected;
    } cases[] = {
        {"replace", "1", QStringLiteral("B"), {QStringLiteral("a"), QStringLiteral("B"), QStringLiteral("c")}},
        {"append past the end", "9", QStringLiteral("z"),
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("z")}},
        {"append right at the end", "3", QStringLiteral("z"),
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("z")}},
        {"remove", "0", QVariant(), {QStringLiteral("b"), QStringLiteral("c")}},
        {"remove past the end", "5", QVariant(), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
    };
    for (const auto &c : cases) {
        // The same rule for a list of values and a mutable property-list array.
        QVariant list = QVariantList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        // The property list is made from the list before either is changed, and both are made anew
        // for each case. No mutability is passed, and the test needs the default to be mutable.
        QVariant plist = object(platform::plistFromValue(list));
        EXPECT_TRUE(platform::setValueForKey(list, c.value, QString::fromLatin1(c.key))) << c.name;
        EXPECT_TRUE(platform::setValueForKey(plist, c.value, QString::fromLatin1(c.key))) << c.name;
        EXPECT_TRUE(platform::isEqual(list, c.expected)) << c.name;
        EXPECT_TRUE(platform::isEqual(plist, c.expected)) << c.name;
    }
}

TEST(KeyValueCoding, SettingAlongAPathWritesPlainValuesBackIntoTheirObjects)
{
    // A map of lists of maps, held by value: the change reaches the root.
    QVariant root = QVariantMap{
        {QStringLiteral("items"), QVariantList{QVariantMap{{QStringLiteral("name"), QStringLiteral("zero")}}}}};
    // Each step down yields a copy, so changing the innermost map is not enough. It has to be
    // stored back at index 0 of the list, and the list under "items" in the root.
    EXPECT_TRUE(platform::setValueForKeyPath(root, QStringLiteral("renamed"), QStringLiteral("items.0.name")));
    EXPECT_EQ(platform::valueForKeyPath(root, QStringLiteral("items.0.name")).toString(), QStringLiteral("renamed"));

    // A Qt object's property that holds a list: written back through the property.
    Widget widget;
    // The widget declares no "tags", so this is a dynamic property. Setting nil at "tags.0" drops
    // "a", and the shortened list must replace the stored one.
    widget.setProperty("tags", QVariantList{QStringLiteral("a"), QStringLiteral("b")});
    QVariant target = QVariant::fromValue(&widget);
    EXPECT_TRUE(platform::setValueForKeyPath(target, QVariant(), QStringLiteral("tags.0")));
    EXPECT_EQ(widget.property("tags").toList(), QVariantList{QStringLiteral("b")});

    // A path that does not lead anywhere changes nothing.
    QVariant before = root;
    // As a last key, an index past the end would append. In the middle of a path it has no object
    // to go on with, so the call is refused and the list does not grow.
    EXPECT_FALSE(platform::setValueForKeyPath(root, 1, QStringLiteral("items.3.name")));
    EXPECT_FALSE(platform::setValueForKeyPath(root, 1, QStringLiteral("nothing.name")));
    EXPECT_TRUE(platform::isEqual(root, before));
}

TEST(KeyValueCoding, EqualityIsByValueAcrossKindsAndByIdentityForObjects)
{
    Widget widget;
    Widget otherWidget;
    const PlistRef items = itemsDictionary(PlistMutability::Immutable);
    // Numbers compare by value across types, yet -1 and the largest unsigned number differ
    // although their 64 bits are the same, so a plain cast before comparing would be wrong.
    // Containers compare by content whatever their kind or key order, and Qt objects by pointer.
    const struct {
        const char *name;
        QVariant a;
        QVariant b;
        bool equal;
    } cases[] = {
        {"nil and nil", QVariant(), QVariant(), true},
        {"nil and null", QVariant(), platform::nullObject(), false},
        {"null and null", platform::nullObject(), platform::nullObject(), true},
        {"int and real", 2, 2.0, true},
        {"int and long long", 2, qint64(2), true},
        {"minus one and the largest unsigned", qint64(-1), quint64(~quint64(0)), false},
        {"bool and one", true, 1, true},
        {"string and number", QStringLiteral("2"), 2, false},
        {"strings", QStringLiteral("a"), QStringLiteral("a"), true},
        {"plist string and string", object(PlistValue::fromString(QStringLiteral("a"))), QStringLiteral("a"), true},
        {"plist and its deep copy", object(items), object(platform::deepCopy(*items, PlistMutability::Mutable)), true},
        {"plist array and list", object(platform::plistFromValue(QVariantList{1, QStringLiteral("x")})),
         QVariantList{1, QStringLiteral("x")}, true},
        {"list and string list", QVariantList{QStringLiteral("x")}, QStringList{QStringLiteral("x")}, true},
        {"maps in any order", QVariantMap{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}},
         QVariantHash{{QStringLiteral("b"), 2}, {QStringLiteral("a"), 1}}, true},
        {"maps with another value", QVariantMap{{QStringLiteral("a"), 1}}, QVariantMap{{QStringLiteral("a"), 2}}, false},
        {"the same Qt object", QVariant::fromValue(&widget), QVariant::fromValue(&widget), true},
        {"two Qt objects", QVariant::fromValue(&widget), QVariant::fromValue(&otherWidget), false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(platform::isEqual(c.a, c.b), c.equal) << c.name;
        // Many pairs mix two kinds, and the answer must not depend on which of them comes first.
        EXPECT_EQ(platform::isEqual(c.b, c.a), c.equal) << c.name << " (the other way)";
    }
}

TEST(KeyValueCoding, PlainValuesAndPropertyListsConvertBothWays)
{
    // The time is a whole number of seconds, so the comparison does not hang on fractions.
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1'000'000'000'000, Qt::UTC);
    // The unsigned entry does not fit a signed 64-bit number, so it shows whether the sign is kept
    // apart. The data starts with a zero byte, which is why its length is given: without it the
    // array would end before that byte.
    const QVariantMap value{
        {QStringLiteral("string"), QStringLiteral("text")},
        {QStringLiteral("integer"), qint64(-3)},
        {QStringLiteral("unsigned"), quint64(~quint64(0))},
        {QStringLiteral("real"), 0.5},
        {QStringLiteral("bool"), true},
        {QStringLiteral("data"), QByteArray("\x00\x01", 2)},
        {QStringLiteral("date"), date},
        {QStringLiteral("list"), QVariantList{1, QStringList{QStringLiteral("nested")}}},
    };
    const PlistRef plist = platform::plistFromValue(value, PlistMutability::Immutable);
    ASSERT_TRUE(plist);
    EXPECT_FALSE(plist->asDictionary()->isMutable());
    // Comparing entry by entry lets a failure name the key. The nested string list may come back
    // as a general list, which isEqual accepts.
    for (auto it = value.cbegin(); it != value.cend(); ++it) {
        const QVariant back = platform::valueForKey(QVariant::fromValue(plist), it.key());
        EXPECT_TRUE(platform::isEqual(back, it.value())) << qPrintable(it.key());
    }
    // What a property list cannot hold makes no property list at all.
    Widget widget;
    // One element that cannot be held rejects the whole list instead of being left out.
    EXPECT_FALSE(platform::plistFromValue(QVariantList{1, QVariant::fromValue(&widget)}));
    EXPECT_FALSE(platform::plistFromValue(platform::nullObject()));
}

TEST(KeyValueCoding, ElementsOfCollectionsAndOfNothing)
{
    // Nil and the null object count as empty collections, so a loop over them simply does not run.
    // A string is no collection and gives nullopt, which keeps that case apart. A map gives its
    // values without the keys.
    EXPECT_EQ(platform::elementsOf(platform::nullObject()), QVariantList());
    EXPECT_EQ(platform::elementsOf(QVariant()), QVariantList());
    EXPECT_EQ(platform::elementsOf(QStringList{QStringLiteral("a")}), QVariantList{QStringLiteral("a")});
    EXPECT_EQ(platform::elementsOf(QVariantMap{{QStringLiteral("k"), 3}}), QVariantList{3});
    EXPECT_EQ(platform::elementsOf(QStringLiteral("no collection")), std::nullopt);
    const std::optional<QVariantList> items =
        platform::elementsOf(platform::valueForKey(object(itemsDictionary(PlistMutability::Mutable)), "items"));
    // The size is read through the optional, so the test has to stop here if there is no list.
    ASSERT_TRUE(items);
    EXPECT_EQ(items->size(), 3);
}

} // namespace

#include "KeyValueCodingTest.moc"
