/*
 * Gives the rows of the table their access by key and their equality, and keeps a collection of
 * rows without duplicates. Lookup by key and the list of present keys both rest on kKeyOrder, and
 * the collection rests on the equality.
 */
#include "manager/PathObject.h"

#include <QSet>

#include <algorithm>

namespace {

// The position of a key here is its case number in valueForKey(); the two must be changed
// together.
const QStringList kKeyOrder = {
    QStringLiteral("path"), QStringLiteral("displayPath"), QStringLiteral("exists"),
    QStringLiteral("isRunning"), QStringLiteral("psn"), QStringLiteral("isAutolaunched"),
    QStringLiteral("autolaunchItem"), QStringLiteral("isInToolbar"), QStringLiteral("toolbarItem"),
    QStringLiteral("version"), QStringLiteral("versionString"),
};

// A null entry becomes an invalid QVariant, which keys() takes as absent.
QVariant entryValue(const platform::PlistRef &entry)
{
    return entry ? QVariant::fromValue(entry) : QVariant();
}

template<typename T>
QVariant optionalValue(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

} // namespace

// "psn" is at index 4 and so reaches case 4; an unknown key gives -1 and falls to the default, an
// invalid value.
QVariant PathObject::valueForKey(const QString &key) const
{
    switch (kKeyOrder.indexOf(key)) {
    case 0: return path;
    case 1: return displayPath;
    case 2: return exists;
    case 3: return isRunning;
    case 4: return optionalValue(psn);
    case 5: return isAutolaunched;
    case 6: return entryValue(autolaunchItem);
    case 7: return isInToolbar;
    case 8: return entryValue(toolbarItem);
    case 9: return optionalValue(version);
    case 10: return optionalValue(versionString);
    default: return {};
    }
}

QStringList PathObject::keys() const
{
    QStringList present;
    for (const QString &key : kKeyOrder) {
        // A flag that is false is still a valid value, so its key is listed; only empty optionals
        // and null entries drop out.
        if (valueForKey(key).isValid())
            present.append(key);
    }
    return present;
}

bool PathObject::isEqual(const NSKeyValueCoding &other) const
{
    // The cast gives null for an object of another class, which then counts as unequal.
    const auto *row = dynamic_cast<const PathObject *>(&other);
    return row && *this == *row;
}

// A new field has to be added here too, or rows that differ only in it count as equal and insert()
// drops the second.
bool operator==(const PathObject &a, const PathObject &b)
{
    return a.path == b.path && a.displayPath == b.displayPath && a.exists == b.exists
        && a.isRunning == b.isRunning && a.psn == b.psn && a.isAutolaunched == b.isAutolaunched
        && manager::sameEntryValue(a.autolaunchItem, b.autolaunchItem) && a.isInToolbar == b.isInToolbar
        && manager::sameEntryValue(a.toolbarItem, b.toolbarItem) && a.version == b.version
        && a.versionString == b.versionString;
}

namespace manager {

// Compares with every held row, so the cost grows with the collection. The row must not be null,
// as it is dereferenced once others are held. Returns false for a duplicate and leaves the
// collection unchanged.
bool PathObjects::insert(PathObjectRef row)
{
    const bool known = std::any_of(m_rows.begin(), m_rows.end(), [&](const PathObjectRef &held) { return *held == *row; });
    if (known)
        return false;
    m_rows.push_back(std::move(row));
    return true;
}

// Can be smaller than the collection: two rows with the same path but a different isRunning are
// both held, yet give one path.
QSet<QString> PathObjects::pathSet() const
{
    QSet<QString> paths;
    for (const PathObjectRef &row : m_rows)
        paths.insert(row->path);
    return paths;
}

} // namespace manager
