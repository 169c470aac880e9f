#pragma once
// The records of the controller's per-source sets, and the set itself: a set
// of records compared by value that keeps the order of first insertion, so
// that "the first record with this path" is the same for every look-up.

#include "platform/foundation/PropertyListValue.h"

#include <QString>

#include <algorithm>
#include <vector>

namespace manager {

// Two entries are equal when they hold equal values, as the Mac's records
// compare; identity still matters for which entry a row carries.
inline bool sameEntryValue(const platform::PlistRef &a, const platform::PlistRef &b)
{
    return a == b || (a && b && *a == *b);
}

template<typename Record>
class RecordSet
{
public:
    // False when an equal record is there already (that one stays).
    bool insert(Record record)
    {
        if (std::find(m_records.begin(), m_records.end(), record) != m_records.end())
            return false;
        m_records.push_back(std::move(record));
        return true;
    }
    bool contains(const Record &record) const { return std::find(m_records.begin(), m_records.end(), record) != m_records.end(); }

    // The first record whose path equals the path, or none.
    const Record *firstWithPath(const QString &path) const
    {
        const auto found = std::find_if(m_records.begin(), m_records.end(),
                                        [&](const Record &record) { return record.path == path; });
        return found == m_records.end() ? nullptr : &*found;
    }

    auto begin() const { return m_records.begin(); }
    auto end() const { return m_records.end(); }
    std::size_t size() const { return m_records.size(); }
    bool isEmpty() const { return m_records.empty(); }

private:
    std::vector<Record> m_records;
};

struct RunningPathRecord {
    QString path; // the process's bundle path as the process list reports it
    quint64 psn;  // the packed serial number
    friend bool operator==(const RunningPathRecord &, const RunningPathRecord &) = default;
};

struct AutolaunchPathRecord {
    QString path; // the entry's "Path", standardised
    platform::PlistRef autolaunchItem; // the very entry of the cached login items
    friend bool operator==(const AutolaunchPathRecord &a, const AutolaunchPathRecord &b)
    {
        return a.path == b.path && sameEntryValue(a.autolaunchItem, b.autolaunchItem);
    }
};

struct ToolbarPathRecord {
    QString path; // the path of the entry's location, standardised
    platform::PlistRef toolbarItem; // the very entry of the cached toolbar items
    friend bool operator==(const ToolbarPathRecord &a, const ToolbarPathRecord &b)
    {
        return a.path == b.path && sameEntryValue(a.toolbarItem, b.toolbarItem);
    }
};

} // namespace manager
