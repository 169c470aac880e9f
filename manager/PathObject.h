#pragma once
// One row of Frestle Manager's table: a copy of Frestle at one path and its
// state in each source. Read by key name ("path", "displayPath", "exists",
// "isRunning", "psn", "isAutolaunched", "autolaunchItem", "isInToolbar",
// "toolbarItem", "version", "versionString"); a key without a value is
// absent, not null.

#include "manager/PathRecords.h"
#include "platform/appkit/NSKeyValueObserving.h"
#include "platform/foundation/PropertyListValue.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class PathObject final : public NSKeyValueCoding
{
public:
    QString path; // the row's identity, compared exactly
    QString displayPath;
    bool exists = false;
    bool isRunning = false;
    std::optional<quint64> psn;
    bool isAutolaunched = false;
    platform::PlistRef autolaunchItem; // the very entry of the cached login items
    bool isInToolbar = false;
    platform::PlistRef toolbarItem;    // the very entry of the cached toolbar items
    std::optional<QString> version;
    std::optional<QString> versionString;

    QVariant valueForKey(const QString &key) const override;
    // The keys that have a value, in the order in which they are filled.
    QStringList keys() const;
    bool isEqual(const NSKeyValueCoding &other) const override;

    friend bool operator==(const PathObject &a, const PathObject &b);
};

using PathObjectRef = std::shared_ptr<const PathObject>;

namespace manager {

// The table rows: equal rows are held once.
class PathObjects
{
public:
    bool insert(PathObjectRef row);
    const std::vector<PathObjectRef> &rows() const { return m_rows; }
    std::size_t size() const { return m_rows.size(); }
    // The rows' paths.
    QSet<QString> pathSet() const;
    // The rows as an array controller's content.
    NSKeyValueCodingList objects() const { return NSKeyValueCodingList(m_rows.begin(), m_rows.end()); }

private:
    std::vector<PathObjectRef> m_rows;
};

} // namespace manager
