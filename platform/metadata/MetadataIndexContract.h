#pragma once
// What the metadata query and the desktop's metadata service agree on, beside
// the bus interface (MetadataIndexInterface.xml): where the service is, what
// its answers mean and how much one request may ask.

#include <QString>

namespace platform {

inline const QString kMetadataIndexService = QStringLiteral("org.frestle.MetadataIndex");
inline const QString kMetadataIndexPath = QStringLiteral("/MetadataIndex");
inline const QString kMetadataIndexRefusedError = QStringLiteral("org.frestle.MetadataIndex.Error.Refused");
inline const QString kMetadataIndexInvalidError = QStringLiteral("org.frestle.MetadataIndex.Error.Invalid");

// The status of an answer to Search.
enum class MetadataIndexStatus : unsigned {
    Complete = 0,   // the paths are the last ones
    More = 1,       // ask again from `next`
    NotCovered = 2, // the index does not hold every root, or cannot tell these kinds: walk instead
    NotReady = 3,   // the index is being built or checked, or has folders to check: walk instead
};

// Limits of one request; a request beyond them is refused as invalid.
constexpr int kMetadataIndexMaxNames = 16;
constexpr int kMetadataIndexMaxKinds = 8;
constexpr int kMetadataIndexMaxRoots = 64;
constexpr int kMetadataIndexMaxPathBytes = 4096;
constexpr int kMetadataIndexMaxNameBytes = 255;

// Limits of one answer: at most this many paths, and at most this many
// folders looked at; a page that reaches either asks for More.
constexpr int kMetadataIndexPagePaths = 4096;
constexpr int kMetadataIndexPageFolders = 1 << 20;

// How long the query waits for one answer before it walks instead.
constexpr int kMetadataIndexTimeoutMs = 5000;

} // namespace platform
