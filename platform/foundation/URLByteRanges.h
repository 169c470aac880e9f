#pragma once
// Where each component of a URL lies in the URL's bytes (its fully encoded
// form), with and without the separators around it. Qt's URL class parses
// and gives the components' texts, but not their places; this reads the
// same generic syntax (scheme ":" "//" user ":" password "@" host ":" port,
// then path ";" parameters "?" query "#" fragment) for their byte ranges.
//
// Choices, as the Mac's URLs make them: a URL with a scheme whose rest does
// not start with "/" (mailto:, news:) is not split further and has only a
// scheme and a resource specifier; the resource specifier is everything
// after the scheme's ":" (the whole text without a scheme); the parameters
// start at the first ";" of the path; an empty net location or host is not
// there at all (file:///tmp has no host), while an empty port, query or
// fragment after its separator is there with no bytes.

#include <QByteArray>
#include <QByteArrayView>
#include <QUrl>
#include <QtGlobal>

using CFIndex = qsizetype;
constexpr CFIndex kCFNotFound = -1;

struct CFRange {
    CFIndex location = kCFNotFound;
    CFIndex length = 0;

    friend bool operator==(const CFRange &, const CFRange &) = default;
};

enum CFURLComponentType : qint32 {
    kCFURLComponentScheme = 1,
    kCFURLComponentNetLocation = 2,
    kCFURLComponentPath = 3,
    kCFURLComponentResourceSpecifier = 4,
    kCFURLComponentUser = 5,
    kCFURLComponentPassword = 6,
    kCFURLComponentUserInfo = 7,
    kCFURLComponentHost = 8,
    kCFURLComponentPort = 9,
    kCFURLComponentParameterString = 10,
    kCFURLComponentQuery = 11,
    kCFURLComponentFragment = 12,
};

// The URL's bytes, the ones the ranges count in: fully encoded, so plain
// ASCII; empty for an invalid URL.
QByteArray CFURLGetBytes(const QUrl &url);

// The component's range in CFURLGetBytes(url), without its separators;
// {kCFNotFound, 0} when the URL has no such component (or the number is
// none of the twelve). The range including separators reaches to the
// neighbouring components present on either side; for a missing component
// it is empty, at the place where the component would go.
CFRange CFURLGetByteRangeForComponent(const QUrl &url, CFURLComponentType component,
                                      CFRange *rangeIncludingSeparators);

namespace platform {

// The same on a URL's bytes as they are.
CFRange byteRangeForComponent(QByteArrayView bytes, CFURLComponentType component,
                              CFRange *rangeIncludingSeparators);

} // namespace platform
