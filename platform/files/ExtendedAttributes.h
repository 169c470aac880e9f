#pragma once
// Extended attributes under their Mac names. A Mac name maps one to one to
// Linux's "user." namespace: "com.apple.FinderInfo" is kept as
// "user.com.apple.FinderInfo", an application's dictionary as
// "user.<bundle identifier>". Attributes of the other namespaces (security,
// trusted, system) are none of ours and never listed.
//
// Two attributes have a second home, the item's AppleDouble companion
// (AppleDouble.h): the resource fork ("com.apple.ResourceFork") when it is
// larger than the file system takes in one attribute (on ext4 about one
// block, 4 KiB less a header; 64 KiB anywhere on Linux), and both it and the
// Finder information ("com.apple.FinderInfo", 32 bytes) on file systems that
// keep no user attributes, as a Mac keeps them on FAT. An attribute is
// either in its attribute or in the companion, never in both.
//
// Each operation answers 0 or an errno value: ENODATA when the attribute is
// not there, ENOTSUP when the file system keeps no such attribute, E2BIG for
// a value that fits nowhere, EINVAL for an empty name or one holding NUL.
// With FinalLink::Follow (the Mac's default) a final symbolic link is
// followed; otherwise the link itself is asked (Linux keeps no user
// attributes on links, so only the two companion-kept ones can be set).

#include "platform/files/FileIdentity.h"

#include <QByteArray>
#include <QList>

namespace platform {

inline constexpr char kFinderInfoAttributeName[] = "com.apple.FinderInfo";
inline constexpr char kResourceForkAttributeName[] = "com.apple.ResourceFork";
constexpr qsizetype kFinderInfoAttributeSize = 32;

// Names this platform keeps for itself (the creation and backup dates Linux
// cannot set, CatalogInfo.h): never listed, read or written by callers.
bool isPrivateAttributeName(const QByteArray &macName);

// "user." + the Mac name.
QByteArray linuxAttributeName(const QByteArray &macName);

// The names in the order the file system gives them, then those only the
// companion holds.
int listExtendedAttributes(const QByteArray &path, FinalLink finalLink, QList<QByteArray> &names);

// The whole value, read in one go (a value that grows meanwhile is read
// again, a few times at most).
int readExtendedAttribute(const QByteArray &path, FinalLink finalLink, const QByteArray &name, QByteArray &value);

// Creates or replaces the attribute.
int writeExtendedAttribute(const QByteArray &path, FinalLink finalLink, const QByteArray &name, const QByteArray &value);

// ENODATA when it was not there.
int removeExtendedAttribute(const QByteArray &path, FinalLink finalLink, const QByteArray &name);

// The same for this platform's own attributes, by their short names
// ("CreationDate"): kept in the user namespace only, never in a companion.
int readPrivateAttribute(const QByteArray &path, FinalLink finalLink, const QByteArray &name, QByteArray &value);
int writePrivateAttribute(const QByteArray &path, FinalLink finalLink, const QByteArray &name, const QByteArray &value);
int removePrivateAttribute(const QByteArray &path, FinalLink finalLink, const QByteArray &name);

} // namespace platform
