/*
 * Creates property-list values, reads them back by type, and compares, copies and releases whole
 * trees of them. A scalar sits in a variant that is read according to the type tag, while a
 * container holds shared pointers, so one object may hang under several parents. The public
 * changing methods ask the mutable flag first, whereas PlistBuilder fills containers without
 * asking, which is how an immutable one gets its contents. Comparing, copying and destroying walk
 * nested values with a work list on the heap, not by recursion. A dictionary keeps its entries in
 * a vector plus a hash of positions into it, and the two must change together.
 */
#include "platform/foundation/PropertyListValue.h"

#include "platform/foundation/PropertyListCodec.h"

#include <QSet>
#include <QTimeZone>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <unordered_map>

namespace platform {

namespace {

constexpr qint64 kUnixOf2001 = 978307200; // 2001-01-01T00:00:00Z in Unix seconds

bool sameDouble(double a, double b)
{
    // NaN has many bit patterns, so the byte comparison below could call two NaNs different; they
    // have to be caught first.
    if (std::isnan(a) && std::isnan(b))
        return true;
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

PlistDate PlistDate::fromDateTime(const QDateTime &dateTime)
{
    // The offset is taken off in whole milliseconds, before any floating point: 978307201500 ms
    // less 978307200000 leaves 1500, which gives 1.5 seconds.
    return PlistDate{double(dateTime.toMSecsSinceEpoch() - kUnixOf2001 * 1000) / 1000.0};
}

QDateTime PlistDate::toDateTime() const
{
    // Rounded and not cut off, because a product that lands just under a whole millisecond would
    // otherwise lose one in the cast. 1.5 seconds becomes 1500 + 978307200000 = 978307201500 ms.
    const double msecs = std::round(secondsSince2001 * 1000.0) + double(kUnixOf2001) * 1000.0;
    // NaN, infinity and far-off times give an invalid QDateTime. The limit lies just under 2^53
    // (about 9.007e15), so whole milliseconds that pass it are exact in a double and fit the
    // qint64 cast.
    if (!std::isfinite(msecs) || std::fabs(msecs) > 9.0e15)
        return {};
    return QDateTime::fromMSecsSinceEpoch(qint64(msecs), QTimeZone::utc());
}

PlistRef PlistValue::fromString(const QString &text) { return PlistBuilder::makeScalar(Type::String, text); }
// A negative number is kept as its two's complement bits with the flag clear: -1 is stored as 2^64
// - 1, and asInteger() casts it back.
PlistRef PlistValue::fromInteger(qint64 value) { return PlistBuilder::makeScalar(Type::Integer, Integer{quint64(value), false}); }
PlistRef PlistValue::fromUnsigned(quint64 value)
{
    // The flag is set only when the value does not fit qint64. So 5 made here and 5 made by
    // fromInteger() hold the same pair and compare equal, which a flag set for each unsigned
    // source would prevent.
    return PlistBuilder::makeScalar(Type::Integer, Integer{value, value > quint64(std::numeric_limits<qint64>::max())});
}
PlistRef PlistValue::fromReal(double value) { return PlistBuilder::makeScalar(Type::Real, value); }
PlistRef PlistValue::fromBool(bool value) { return PlistBuilder::makeScalar(Type::Boolean, value); }
// A date is stored as a plain double, just like a real; the type tag alone tells the two apart, so
// asReal() on a date gives nullopt.
PlistRef PlistValue::fromDate(PlistDate date) { return PlistBuilder::makeScalar(Type::Date, date.secondsSince2001); }
PlistRef PlistValue::fromData(const QByteArray &bytes) { return PlistBuilder::makeScalar(Type::Data, bytes); }
PlistRef PlistValue::fromUid(quint64 value) { return PlistBuilder::makeScalar(Type::Uid, value); }

std::optional<QString> PlistValue::asString() const
{
    if (m_type != Type::String)
        return std::nullopt;
    return std::get<QString>(m_scalar);
}

std::optional<qint64> PlistValue::asInteger() const
{
    if (m_type != Type::Integer)
        return std::nullopt;
    const auto &integer = std::get<Integer>(m_scalar);
    // With the flag set the top bit belongs to the magnitude, and the cast below would turn the
    // value negative.
    if (integer.isUnsigned)
        return std::nullopt;
    return qint64(integer.bits);
}

std::optional<quint64> PlistValue::asUnsigned() const
{
    if (m_type != Type::Integer)
        return std::nullopt;
    const auto &integer = std::get<Integer>(m_scalar);
    // With the flag clear a set top bit means a negative number; without this test -1 would come
    // back as 18446744073709551615.
    if (!integer.isUnsigned && qint64(integer.bits) < 0)
        return std::nullopt;
    return integer.bits;
}

bool PlistValue::isUnsignedInteger() const
{
    return m_type == Type::Integer && std::get<Integer>(m_scalar).isUnsigned;
}

std::optional<double> PlistValue::asReal() const
{
    if (m_type != Type::Real)
        return std::nullopt;
    return std::get<double>(m_scalar);
}

std::optional<double> PlistValue::asNumber() const
{
    if (m_type == Type::Real)
        return std::get<double>(m_scalar);
    if (m_type != Type::Integer)
        return std::nullopt;
    const auto &integer = std::get<Integer>(m_scalar);
    // The inner cast brings the sign back first, so -1 gives -1.0 and not about 1.8e19. Integers
    // beyond 2^53 in size may be rounded, as a double has no bits for them.
    return integer.isUnsigned ? double(integer.bits) : double(qint64(integer.bits));
}

std::optional<bool> PlistValue::asBool() const
{
    if (m_type != Type::Boolean)
        return std::nullopt;
    return std::get<bool>(m_scalar);
}

std::optional<PlistDate> PlistValue::asDate() const
{
    if (m_type != Type::Date)
        return std::nullopt;
    return PlistDate{std::get<double>(m_scalar)};
}

std::optional<QByteArray> PlistValue::asData() const
{
    if (m_type != Type::Data)
        return std::nullopt;
    return std::get<QByteArray>(m_scalar);
}

std::optional<quint64> PlistValue::asUid() const
{
    if (m_type != Type::Uid)
        return std::nullopt;
    return std::get<quint64>(m_scalar);
}

std::shared_ptr<PlistArray> PlistValue::asArray()
{
    if (m_type != Type::Array)
        return nullptr;
    // The tag has settled the type, so a static cast is enough. This relies on the array tag being
    // given to PlistArray objects alone. The result shares ownership with the existing references,
    // so the object must already be held by a shared_ptr.
    return std::static_pointer_cast<PlistArray>(shared_from_this());
}

std::shared_ptr<const PlistArray> PlistValue::asArray() const
{
    if (m_type != Type::Array)
        return nullptr;
    return std::static_pointer_cast<const PlistArray>(shared_from_this());
}

std::shared_ptr<PlistDictionary> PlistValue::asDictionary()
{
    if (m_type != Type::Dictionary)
        return nullptr;
    return std::static_pointer_cast<PlistDictionary>(shared_from_this());
}

std::shared_ptr<const PlistDictionary> PlistValue::asDictionary() const
{
    if (m_type != Type::Dictionary)
        return nullptr;
    return std::static_pointer_cast<const PlistDictionary>(shared_from_this());
}

bool operator==(const PlistValue &a, const PlistValue &b)
{
    // An explicit stack of pairs still to compare; a container pair already
    // being compared further up (a cycle in a caller-built value) is taken
    // as equal there, so the walk always ends.
    struct Pair {
        const PlistValue *a;
        const PlistValue *b;
    };
    std::vector<Pair> work{{&a, &b}};
    QSet<QPair<const void *, const void *>> seen;
    // Returns false for a pair entered before, which the caller then skips. That is sound even if
    // the earlier comparison is unfinished, since a difference found there ends the whole walk
    // with false. It also keeps a subtree shared by many parents from being walked again for the
    // same pair.
    auto markSeen = [&seen](const Pair &pair) {
        const QPair<const void *, const void *> key(pair.a, pair.b);
        if (seen.contains(key))
            return false;
        seen.insert(key);
        return true;
    };
    while (!work.empty()) {
        const Pair pair = work.back();
        work.pop_back();
        // The very same object on both sides needs no look inside.
        if (pair.a == pair.b)
            continue;
        if (pair.a->m_type != pair.b->m_type)
            return false;
        switch (pair.a->m_type) {
        case PlistValue::Type::Real:
        case PlistValue::Type::Date:
            if (!sameDouble(std::get<double>(pair.a->m_scalar), std::get<double>(pair.b->m_scalar)))
                return false;
            break;
        case PlistValue::Type::Integer: {
            const auto &x = std::get<PlistValue::Integer>(pair.a->m_scalar);
            const auto &y = std::get<PlistValue::Integer>(pair.b->m_scalar);
            if (x.bits != y.bits || x.isUnsigned != y.isUnsigned)
                return false;
            break;
        }
        case PlistValue::Type::Array: {
            if (!markSeen(pair))
                break;
            const auto &x = static_cast<const PlistArray *>(pair.a)->items();
            const auto &y = static_cast<const PlistArray *>(pair.b)->items();
            if (x.size() != y.size())
                return false;
            // Pushed from the last to the first, so that the first items are popped and compared
            // first.
            for (size_t i = x.size(); i-- > 0;)
                work.push_back({x[i].get(), y[i].get()});
            break;
        }
        case PlistValue::Type::Dictionary: {
            if (!markSeen(pair))
                break;
            const auto &x = static_cast<const PlistDictionary *>(pair.a)->entries();
            const auto &y = static_cast<const PlistDictionary *>(pair.b)->entries();
            if (x.size() != y.size())
                return false;
            // Entries are matched by position, so the keys a, b and b, a make unequal dictionaries
            // even with the same values. Keys are checked here at once; the values wait on the
            // work list.
            for (size_t i = x.size(); i-- > 0;) {
                if (x[i].first != y[i].first)
                    return false;
                work.push_back({x[i].second.get(), y[i].second.get()});
            }
            break;
        }
        default:
            // Strings, data, booleans and UIDs need no special rule, so the variant's own
            // comparison serves.
            if (pair.a->m_scalar != pair.b->m_scalar)
                return false;
        }
    }
    return true;
}

// --- releasing without recursion

void PlistBuilder::releaseChildren(PlistValue &container, std::vector<PlistRef> &into)
{
    // Mutability is not asked: an immutable container has to hand over its children as well when
    // it dies. A scalar has none and passes through unchanged.
    if (container.type() == PlistValue::Type::Array) {
        auto &items = static_cast<PlistArray &>(container).m_items;
        // Moving leaves null pointers behind, so the clear() below destroys no child; the
        // references now belong to the caller's list.
        std::move(items.begin(), items.end(), std::back_inserter(into));
        items.clear();
    } else if (container.type() == PlistValue::Type::Dictionary) {
        auto &dictionary = static_cast<PlistDictionary &>(container);
        for (auto &entry : dictionary.m_entries)
            into.push_back(std::move(entry.second));
        dictionary.m_entries.clear();
        dictionary.m_index.clear();
    }
}

namespace {

// Each child that this was the last owner of gives up its own children
// first, so destroying it recurses no further than one level.
void releaseIteratively(PlistValue &container)
{
    std::vector<PlistRef> pending;
    PlistBuilder::releaseChildren(container, pending);
    while (!pending.empty()) {
        PlistRef item = std::move(pending.back());
        pending.pop_back();
        // A count of one means that this local reference is the last, so the item dies at the end
        // of this pass. It is emptied first, and its own destructor then finds nothing to walk.
        // For a holding b holding c, destroying a lists b, and b hands over c before it goes. An
        // item with other owners only loses one reference and keeps its children.
        if (item && item.use_count() == 1 && item->isContainer())
            PlistBuilder::releaseChildren(*item, pending);
    }
}

} // namespace

// The body runs before the members are destroyed, while the children are still in place. Left to
// the vector's destructor, each nesting level would add another destructor call to the stack.
PlistArray::~PlistArray() { releaseIteratively(*this); }
PlistDictionary::~PlistDictionary() { releaseIteratively(*this); }

// --- arrays

std::shared_ptr<PlistArray> PlistArray::create(PlistMutability mutability, std::vector<PlistRef> items)
{
    auto array = std::make_shared<PlistArray>(Key{}, mutability);
    // Null items are dropped, so the array may be shorter than the list passed in. The items go
    // straight into the vector because append() would refuse them on an immutable array.
    for (auto &item : items)
        if (item)
            array->m_items.push_back(std::move(item));
    return array;
}

PlistRef PlistArray::at(qsizetype index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    return m_items[size_t(index)];
}

qsizetype PlistArray::indexOfIdenticalObject(const PlistValue *object) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == object)
            return qsizetype(i);
    return -1;
}

bool PlistArray::append(PlistRef value)
{
    // The end position is a valid place to insert, so insert() makes the checks for both methods.
    return insert(count(), std::move(value));
}

bool PlistArray::insert(qsizetype index, PlistRef value)
{
    // An index equal to count() is allowed here and means the end; replace() and removeAt() need
    // an existing item and stop one short of it.
    if (!m_mutable || !value || index < 0 || index > count())
        return false;
    m_items.insert(m_items.begin() + index, std::move(value));
    return true;
}

bool PlistArray::replace(qsizetype index, PlistRef value)
{
    if (!m_mutable || !value || index < 0 || index >= count())
        return false;
    m_items[size_t(index)] = std::move(value);
    return true;
}

bool PlistArray::removeAt(qsizetype index)
{
    if (!m_mutable || index < 0 || index >= count())
        return false;
    m_items.erase(m_items.begin() + index);
    return true;
}

bool PlistArray::clear()
{
    if (!m_mutable)
        return false;
    m_items.clear();
    return true;
}

// --- dictionaries

std::shared_ptr<PlistDictionary> PlistDictionary::create(PlistMutability mutability)
{
    return std::make_shared<PlistDictionary>(Key{}, mutability);
}

// Small dictionaries (most of them) are searched in order; past a few keys
// a hash index is kept, complete whenever it is not empty.
constexpr size_t kLinearSearchKeys = 8;

qsizetype PlistDictionary::find(const QString &key) const
{
    // An empty index means that the entries themselves must be searched. A dictionary that shrinks
    // again keeps its index until the last key is gone or clear() is called.
    if (m_index.isEmpty()) {
        for (size_t i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].first == key)
                return qsizetype(i);
        return -1;
    }
    // The index is complete when it is not empty, so a miss here is final and needs no scan.
    return m_index.value(key, -1);
}

void PlistDictionary::appendEntry(const QString &key, PlistRef value)
{
    // The key must not be present yet; set() and PlistBuilder::insert() both call find() first. A
    // second entry for one key would make the scan find the first and the index the last.
    m_entries.emplace_back(key, std::move(value));
    if (!m_index.isEmpty()) {
        // The entry is already in the vector, so its position is count() - 1.
        m_index.insert(key, count() - 1);
    } else if (m_entries.size() > kLinearSearchKeys) {
        // The ninth key brings the size past the limit of eight, and positions 0 to 8 are then
        // indexed in one go. Indexing just the new key would break the rule that a non-empty index
        // is complete.
        for (size_t i = 0; i < m_entries.size(); ++i)
            m_index.insert(m_entries[i].first, qsizetype(i));
    }
}

PlistRef PlistDictionary::value(const QString &key) const
{
    const qsizetype found = find(key);
    return found < 0 ? nullptr : m_entries[size_t(found)].second;
}

QStringList PlistDictionary::keys() const
{
    QStringList keys;
    keys.reserve(count());
    for (const auto &entry : m_entries)
        keys.append(entry.first);
    return keys;
}

std::optional<QString> PlistDictionary::stringForKey(const QString &key) const
{
    const PlistRef found = value(key);
    return found ? found->asString() : std::nullopt;
}

std::optional<qint64> PlistDictionary::integerForKey(const QString &key) const
{
    const PlistRef found = value(key);
    return found ? found->asInteger() : std::nullopt;
}

std::optional<bool> PlistDictionary::boolForKey(const QString &key) const
{
    const PlistRef found = value(key);
    return found ? found->asBool() : std::nullopt;
}

std::shared_ptr<PlistArray> PlistDictionary::arrayForKey(const QString &key) const
{
    const PlistRef found = value(key);
    // The const of this method covers the dictionary's own entries and not its children: the array
    // comes back non-const and can be changed if it is mutable itself.
    return found ? found->asArray() : nullptr;
}

std::shared_ptr<PlistDictionary> PlistDictionary::dictionaryForKey(const QString &key) const
{
    const PlistRef found = value(key);
    return found ? found->asDictionary() : nullptr;
}

bool PlistDictionary::set(const QString &key, PlistRef value)
{
    if (!m_mutable || !value)
        return false;
    const qsizetype found = find(key);
    // Overwriting the value leaves the positions as they were, so the index needs no update.
    if (found >= 0)
        m_entries[size_t(found)].second = std::move(value);
    else
        appendEntry(key, std::move(value));
    return true;
}

bool PlistDictionary::remove(const QString &key)
{
    if (!m_mutable)
        return false;
    const qsizetype position = find(key);
    // Removing an absent key counts as success; false from this method means just that the
    // dictionary is immutable.
    if (position < 0)
        return true;
    m_entries.erase(m_entries.begin() + position);
    if (!m_index.isEmpty()) {
        m_index.remove(key);
        // The entries behind the gap have moved down by one, and the index must follow. Taking
        // position 2 out of ten entries turns positions 3 to 9 into 2 to 8.
        for (auto &index : m_index)
            if (index > position)
                --index;
    }
    return true;
}

bool PlistDictionary::clear()
{
    if (!m_mutable)
        return false;
    m_entries.clear();
    // Leftover positions would send find() to entries that are gone.
    m_index.clear();
    return true;
}

// --- builder and copies

bool PlistBuilder::insert(PlistDictionary &dictionary, const QString &key, PlistRef value)
{
    // Unlike set(), this does not ask for mutability and does not overwrite: a duplicate key
    // leaves the dictionary unchanged and gives false.
    if (dictionary.find(key) >= 0)
        return false;
    dictionary.appendEntry(key, std::move(value));
    return true;
}

PlistRef PlistBuilder::cloneScalar(const PlistValue &scalar)
{
    // Values cannot be copy-constructed, so the tag and the content are carried over one by one.
    // For scalars only: a container's tag on a plain PlistValue would break the static casts in
    // asArray() and asDictionary().
    auto object = std::make_shared<PlistValue>(PlistValue::Key{}, scalar.m_type);
    object->m_scalar = scalar.m_scalar;
    return object;
}

PlistRef deepCopy(const PlistValue &value, PlistMutability mutability)
{
    // Maps each source object to its copy. It also keeps the copies alive while toFill refers to
    // them by raw pointer.
    std::unordered_map<const PlistValue *, PlistRef> copies;
    std::vector<std::pair<const PlistValue *, PlistValue *>> toFill; // source, copy
    auto copyOf = [&](const PlistValue &source) -> PlistRef {
        const auto found = copies.find(&source);
        if (found != copies.end())
            return found->second;
        PlistRef copy;
        if (source.type() == PlistValue::Type::Array)
            copy = PlistArray::create(mutability);
        else if (source.type() == PlistValue::Type::Dictionary)
            copy = PlistDictionary::create(mutability);
        else
            copy = PlistBuilder::cloneScalar(source);
        // Recorded while a container copy is still empty, so a cycle leading back to the source
        // finds this copy instead of starting another without end. In the same way an array
        // holding one object twice gets one copy, added twice.
        copies.emplace(&source, copy);
        if (copy->isContainer())
            toFill.emplace_back(&source, copy.get());
        return copy;
    };
    PlistRef root = copyOf(value);
    while (!toFill.empty()) {
        // Taken by value, because copyOf() below may push to toFill and move its storage.
        const auto [source, copy] = toFill.back();
        toFill.pop_back();
        if (source->type() == PlistValue::Type::Array) {
            // Filled through PlistBuilder, since the array's own append() would refuse if
            // immutable copies were asked for.
            for (const auto &item : static_cast<const PlistArray *>(source)->items())
                PlistBuilder::append(*static_cast<PlistArray *>(copy), copyOf(*item));
        } else {
            for (const auto &[key, item] : static_cast<const PlistDictionary *>(source)->entries())
                PlistBuilder::insert(*static_cast<PlistDictionary *>(copy), key, copyOf(*item));
        }
    }
    return root;
}

} // namespace platform
