/*
 * Turns a query's predicate into lists of wanted names and kinds, and tests directory entries
 * against them. compile refuses, with a reason, what the lists cannot express, so that matches
 * needs only byte comparisons. The comparisons are joined by AND: an entry must satisfy each of
 * them, and both matches and matchesFoldersOnly rest on that.
 */
#include "platform/metadata/EntryMatcher.h"

#include "platform/metadata/NSMetadataItem.h"

#include <algorithm>
#include <array>

namespace platform {
namespace {

constexpr std::array kAllKinds = {ItemKind::Application, ItemKind::Folder, ItemKind::Document};

bool hasApplicationExtension(std::string_view name)
{
    constexpr std::string_view extension = ".app";
    if (name.size() <= extension.size())
        return false; // ".app" alone is a hidden folder, not a bundle
    const std::string_view tail = name.substr(name.size() - extension.size());
    // Only the name's bytes are lowered, so the extension above must stay in lower case:
    // "Notes.APP" ends in ".APP", which folds to ".app" and matches.
    return std::equal(tail.begin(), tail.end(), extension.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
    });
}

} // namespace

ItemKind kindOfEntry(std::string_view name, bool isDirectory)
{
    // A plain file is a document whatever its name, so a file called "x.app" is no application.
    if (!isDirectory)
        return ItemKind::Document;
    return hasApplicationExtension(name) ? ItemKind::Application : ItemKind::Folder;
}

// compile finds a kind by comparing with these strings, so changing one changes which predicates
// are accepted.
QString kindName(ItemKind kind)
{
    switch (kind) {
    case ItemKind::Application:
        return QStringLiteral("Application");
    case ItemKind::Folder:
        return QStringLiteral("Folder");
    case ItemKind::Document:
        return QStringLiteral("Document");
    }
    Q_UNREACHABLE();
}

CompiledEntryMatcher EntryMatcher::compile(const NSPredicate &predicate)
{
    EntryMatcher matcher;
    for (const PredicateComparison &comparison : predicate.comparisons()) {
        if (comparison.value.typeId() != QMetaType::QString)
            return {std::nullopt, QStringLiteral("%1 is compared with a value that is not a string")
                                      .arg(comparison.keyPath)};
        const QString value = comparison.value.toString();
        if (comparison.keyPath == kMDItemFSName) {
            matcher.m_names.push_back(value.toStdString());
        } else if (comparison.keyPath == kMDItemKind) {
            const auto *kind = std::find_if(kAllKinds.begin(), kAllKinds.end(),
                                            [&](ItemKind k) { return kindName(k) == value; });
            if (kind == kAllKinds.end())
                return {std::nullopt,
                        QStringLiteral("the kind \"%1\" is not one the query can tell "
                                       "(Application, Folder, Document)")
                            .arg(value)};
            matcher.m_kinds.push_back(*kind);
        } else {
            return {std::nullopt, QStringLiteral("the attribute %1 cannot be searched "
                                                 "(kMDItemFSName and kMDItemKind can)")
                                      .arg(comparison.keyPath)};
        }
    }
    return {std::move(matcher), {}};
}

// An empty matcher accepts every entry; two different names, or Folder together with Document,
// accept none.
bool EntryMatcher::matches(std::string_view name, bool isDirectory) const
{
    for (const std::string &wanted : m_names) {
        if (name != wanted)
            return false;
    }
    if (m_kinds.empty())
        return true;
    const ItemKind kind = kindOfEntry(name, isDirectory);
    return std::all_of(m_kinds.begin(), m_kinds.end(), [kind](ItemKind k) { return k == kind; });
}

bool EntryMatcher::matchesFoldersOnly() const
{
    // One kind other than Document is enough, because an entry must have all the listed kinds and
    // a plain file is a Document only.
    return std::any_of(m_kinds.begin(), m_kinds.end(),
                       [](ItemKind k) { return k != ItemKind::Document; });
}

} // namespace platform
