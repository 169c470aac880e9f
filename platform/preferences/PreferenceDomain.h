#pragma once
// Internal to the preferences module: one domain file as this process sees
// it. CFPreferences.h describes the behaviour; this is the mechanism.

#include "platform/foundation/PropertyListValue.h"

#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace platform {

class PreferenceDomain {
public:
    explicit PreferenceDomain(QString filePath) : m_path(std::move(filePath)) {}

    // The pending change of the key, else the stored value; the file is read
    // on first use only.
    PlistRef value(const QString &key);
    // A null value removes the key; the value is kept as an immutable copy.
    void setValue(const QString &key, const PlistRef &value);
    bool synchronize();

    QString lastError() const { return m_error; }

private:
    struct FileRead {
        std::shared_ptr<const PlistDictionary> dictionary; // null when the file cannot be used
        QString error;
    };
    FileRead readFile() const;
    void loadOnce();
    // The file as read with the pending changes applied, sharing every
    // object it keeps.
    std::shared_ptr<const PlistDictionary> merged(const PlistDictionary &base) const;
    bool writeMerged();
    // Removes what writers killed in the middle of a write left beside the
    // file, and only that; the caller holds the domain's lock.
    void clearLeftovers() const;
    // Keeps the objects already held when the file still says the same, so
    // that values stay identical across a synchronise that found nothing new.
    void adopt(std::shared_ptr<const PlistDictionary> dictionary);
    bool fail(const QString &reason);

    QString m_path;
    bool m_loaded = false;
    std::shared_ptr<const PlistDictionary> m_stored = PlistDictionary::create(PlistMutability::Immutable); // as last read or written
    std::vector<std::pair<QString, PlistRef>> m_pending; // in the order first set; null removes
    QString m_error;
};

} // namespace platform
