#pragma once
// The platform file manager's attributes of an item, as far as the programs
// ask for them: its file type.

#include <QString>

#include <optional>

// The values are stable: alias records store them.
enum class NSFileType : quint8 {
    Unknown = 0, // a FIFO, or anything else the others do not name
    Regular = 1,
    Directory = 2,
    SymbolicLink = 3,
    Socket = 4,
    CharacterSpecial = 5,
    BlockSpecial = 6,
};

struct NSFileAttributes {
    NSFileType fileType = NSFileType::Unknown;
};

// The attributes of the item at the path; with traverseLink false a final
// symbolic link describes itself. nullopt when there is no item.
std::optional<NSFileAttributes> fileAttributesAtPath(const QString &path, bool traverseLink);
