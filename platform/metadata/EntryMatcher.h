#pragma once
// What the gathering tests on each directory entry, compiled once from the
// query's predicate so that the walk compares bytes and builds no strings.

#include "platform/metadata/NSPredicate.h"

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The kinds the stand-in tells apart: a folder whose name has the extension
// "app" in any case is an application bundle, as the Mac's Finder sees it.
enum class ItemKind { Application, Folder, Document };

ItemKind kindOfEntry(std::string_view name, bool isDirectory);
QString kindName(ItemKind kind); // "Application", "Folder", "Document"

struct CompiledEntryMatcher;

class EntryMatcher {
public:
    // Takes comparisons of kMDItemFSName (exact, case-sensitive) and
    // kMDItemKind (one of the kinds above) with string values.
    static CompiledEntryMatcher compile(const NSPredicate &predicate);

    // name is the entry's file-system name as UTF-8 bytes.
    bool matches(std::string_view name, bool isDirectory) const;
    // True when no plain file can match, so the walk need not look at files.
    bool matchesFoldersOnly() const;

    // The names and kinds an entry must have, each of them.
    const std::vector<std::string> &names() const { return m_names; }
    const std::vector<ItemKind> &kinds() const { return m_kinds; }

private:
    std::vector<std::string> m_names;
    std::vector<ItemKind> m_kinds;
};

struct CompiledEntryMatcher {
    std::optional<EntryMatcher> matcher;
    QString error; // why the predicate cannot be searched
};

} // namespace platform
