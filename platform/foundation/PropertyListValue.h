#pragma once
// Property-list values: the Mac's CFPropertyList types in Qt terms. A value is
// a string, integer, real, boolean, date, data, UID, array or dictionary, and
// always lives behind a std::shared_ptr (PlistRef), so a caller can find "the
// very same object" again by comparing pointers.
//
// Typed accessors never throw: on a type mismatch they give nullopt or
// nullptr, so a file of the wrong shape is skipped, not fatal.
//
// Containers are mutable or immutable; changing an immutable one is refused
// (false), never a crash. The reader gives immutable ones unless asked.
//
// A string with a NUL or a lone surrogate can be built, but no writer will
// write it (no reader would read it back).

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

class PlistValue;
class PlistArray;
class PlistDictionary;
using PlistRef = std::shared_ptr<PlistValue>;

enum class PlistMutability { Immutable, Mutable };

// Seconds since 2001-01-01T00:00:00Z, as the Mac's CFAbsoluteTime.
struct PlistDate {
    double secondsSince2001 = 0;

    static PlistDate fromDateTime(const QDateTime &dateTime);
    QDateTime toDateTime() const; // UTC, millisecond precision
    friend bool operator==(const PlistDate &, const PlistDate &) = default;
};

class PlistValue : public std::enable_shared_from_this<PlistValue> {
protected:
    struct Key { explicit Key() = default; }; // only factories construct

public:
    enum class Type { String, Integer, Real, Boolean, Date, Data, Uid, Array, Dictionary };

    static PlistRef fromString(const QString &text);
    static PlistRef fromInteger(qint64 value);
    static PlistRef fromUnsigned(quint64 value); // up to INT64_MAX it is a plain (signed) integer
    static PlistRef fromReal(double value);
    static PlistRef fromBool(bool value);
    static PlistRef fromDate(PlistDate date);
    static PlistRef fromData(const QByteArray &bytes);
    static PlistRef fromUid(quint64 value);

    PlistValue(Key, Type type) : m_type(type) {}
    virtual ~PlistValue() = default;
    PlistValue(const PlistValue &) = delete;
    PlistValue &operator=(const PlistValue &) = delete;

    Type type() const { return m_type; }
    bool isContainer() const { return m_type == Type::Array || m_type == Type::Dictionary; }

    std::optional<QString> asString() const;
    std::optional<qint64> asInteger() const;   // nullopt for an unsigned value above INT64_MAX
    std::optional<quint64> asUnsigned() const; // nullopt for a negative value
    bool isUnsignedInteger() const;            // an integer above INT64_MAX
    std::optional<double> asReal() const;
    std::optional<double> asNumber() const;    // an integer or a real, as a double
    std::optional<bool> asBool() const;
    std::optional<PlistDate> asDate() const;
    std::optional<QByteArray> asData() const;
    std::optional<quint64> asUid() const;
    std::shared_ptr<PlistArray> asArray();
    std::shared_ptr<const PlistArray> asArray() const;
    std::shared_ptr<PlistDictionary> asDictionary();
    std::shared_ptr<const PlistDictionary> asDictionary() const;

    // Deep equality: same types, same values, same order. Reals and dates
    // compare bit for bit (0.0 and -0.0 differ), except that NaN equals NaN.
    friend bool operator==(const PlistValue &a, const PlistValue &b);

private:
    friend struct PlistBuilder;
    struct Integer {
        quint64 bits;
        bool isUnsigned; // only above INT64_MAX
        friend bool operator==(const Integer &, const Integer &) = default;
    };
    Type m_type;
    std::variant<std::monostate, QString, QByteArray, Integer, double, bool, quint64> m_scalar;
};

class PlistArray final : public PlistValue {
public:
    static std::shared_ptr<PlistArray> create(PlistMutability mutability = PlistMutability::Mutable,
                                              std::vector<PlistRef> items = {});
    PlistArray(Key key, PlistMutability mutability) : PlistValue(key, Type::Array), m_mutable(mutability == PlistMutability::Mutable) {}
    ~PlistArray() override; // iterative: a deep value never recurses

    bool isMutable() const { return m_mutable; }
    qsizetype count() const { return qsizetype(m_items.size()); }
    PlistRef at(qsizetype index) const; // nullptr out of range
    const std::vector<PlistRef> &items() const { return m_items; }
    qsizetype indexOfIdenticalObject(const PlistValue *object) const; // by pointer; -1 if absent

    // Each refuses (false) on an immutable array, a null value or a bad index.
    bool append(PlistRef value);
    bool insert(qsizetype index, PlistRef value);
    bool replace(qsizetype index, PlistRef value);
    bool removeAt(qsizetype index);
    bool clear();

private:
    friend struct PlistBuilder;
    bool m_mutable;
    std::vector<PlistRef> m_items;
};

class PlistDictionary final : public PlistValue {
public:
    using Entry = std::pair<QString, PlistRef>;

    static std::shared_ptr<PlistDictionary> create(PlistMutability mutability = PlistMutability::Mutable);
    PlistDictionary(Key key, PlistMutability mutability) : PlistValue(key, Type::Dictionary), m_mutable(mutability == PlistMutability::Mutable) {}
    ~PlistDictionary() override;

    bool isMutable() const { return m_mutable; }
    qsizetype count() const { return qsizetype(m_entries.size()); }
    bool contains(const QString &key) const { return find(key) >= 0; }
    PlistRef value(const QString &key) const; // nullptr if absent
    const std::vector<Entry> &entries() const { return m_entries; } // in key order as read or set
    QStringList keys() const;

    // Typed look-ups: nullopt/nullptr when absent or of another type.
    std::optional<QString> stringForKey(const QString &key) const;
    std::optional<qint64> integerForKey(const QString &key) const;
    std::optional<bool> boolForKey(const QString &key) const;
    std::shared_ptr<PlistArray> arrayForKey(const QString &key) const;
    std::shared_ptr<PlistDictionary> dictionaryForKey(const QString &key) const;

    // set() replaces in place (the key keeps its position) or appends.
    // Each refuses (false) on an immutable dictionary or a null value.
    bool set(const QString &key, PlistRef value);
    bool remove(const QString &key);
    bool clear();

private:
    friend struct PlistBuilder;
    qsizetype find(const QString &key) const; // -1 if absent
    void appendEntry(const QString &key, PlistRef value);

    bool m_mutable;
    std::vector<Entry> m_entries;
    QHash<QString, qsizetype> m_index; // built once there are more than a few keys
};

// A deep copy with fresh objects throughout; containers get the mutability
// asked for. An object reached twice is copied once, so the copy has the
// same shape of sharing (and of cycles, in a caller-built value).
PlistRef deepCopy(const PlistValue &value, PlistMutability mutability);

} // namespace platform
