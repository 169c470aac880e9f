/*
 * Finds a component's byte range by cutting the URL at its separators. First decompose splits the
 * bytes into leaves, then componentOf maps the requested component to its span and to the run of
 * leaves it covers. From that run byteRangeForComponent looks outwards for the nearest leaves
 * present, which give the range with separators. The bytes are neither decoded nor validated on
 * the way, and no state outlives a call.
 */
#include "platform/foundation/URLByteRanges.h"

#include <array>
#include <optional>

namespace {

// The components that follow one another in the bytes, in that order; the
// others are spans of these.
enum Leaf { Scheme, User, Password, Host, Port, Path, Parameters, Query, Fragment, LeafCount };

// Half-open: end is one past the last byte. Equal ends mean a component that is present but empty,
// while an absent one is an unset optional.
struct Span {
    CFIndex begin = 0;
    CFIndex end = 0;
};

using Leaves = std::array<std::optional<Span>, LeafCount>;

bool isSchemeCharacter(char c, bool first)
{
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first)
        return letter;
    return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The first of the characters at or after from, or the end.
CFIndex findFirst(QByteArrayView bytes, CFIndex from, CFIndex to, QByteArrayView characters)
{
    for (CFIndex i = from; i < to; ++i) {
        if (characters.contains(bytes.at(i)))
            return i;
    }
    return to;
}

// Unlike findFirst, a miss gives -1 and not the end of the range.
CFIndex findLast(QByteArrayView bytes, CFIndex from, CFIndex to, char character)
{
    for (CFIndex i = to - 1; i >= from; --i) {
        if (bytes.at(i) == character)
            return i;
    }
    return -1;
}

// The two spans here overlap the leaves, so they stay out of the array, whose members never
// overlap.
struct Decomposition {
    Leaves leaves;
    std::optional<Span> netLocation;
    std::optional<Span> resourceSpecifier;
};

void splitAuthority(QByteArrayView bytes, Span authority, Leaves &leaves)
{
    CFIndex hostBegin = authority.begin;
    // The last "@" ends the user information, but the first ":" within it ends the user: "a:b:c@h"
    // gives the user "a" and the password "b:c".
    const CFIndex at = findLast(bytes, authority.begin, authority.end, '@');
    if (at >= 0) {
        const CFIndex colon = findFirst(bytes, authority.begin, at, ":");
        leaves[User] = Span{authority.begin, colon};
        if (colon < at)
            leaves[Password] = Span{colon + 1, at};
        hostBegin = at + 1;
    }
    CFIndex hostEnd = authority.end;
    CFIndex portColon = -1;
    if (hostBegin < authority.end && bytes.at(hostBegin) == '[') {
        // An IP literal: its colons are its own; the brackets are separators.
        const CFIndex close = findFirst(bytes, hostBegin, authority.end, "]");
        // For "[::1]:80" the bracket closes at 4, so the host is 1 to 4, the port's colon is at 5
        // and the port is 6 to 8.
        if (close < authority.end) {
            if (close > hostBegin + 1)
                leaves[Host] = Span{hostBegin + 1, close};
            if (close + 1 < authority.end && bytes.at(close + 1) == ':')
                portColon = close + 1;
            // Marks the host as settled, so that the search for the last colon below does not cut
            // into the literal. Without a closing bracket that search still runs.
            hostEnd = -1;
        }
    }
    if (hostEnd >= 0) {
        portColon = findLast(bytes, hostBegin, authority.end, ':');
        hostEnd = portColon >= 0 ? portColon : authority.end;
        if (hostEnd > hostBegin)
            leaves[Host] = Span{hostBegin, hostEnd};
    }
    if (portColon >= 0)
        leaves[Port] = Span{portColon + 1, authority.end};
}

Decomposition decompose(QByteArrayView bytes)
{
    Decomposition d;
    const CFIndex size = bytes.size();
    CFIndex rest = 0;
    for (CFIndex i = 0; i < size; ++i) {
        const char c = bytes.at(i);
        if (c == ':' && i > 0) {
            d.leaves[Scheme] = Span{0, i};
            rest = i + 1;
            break;
        }
        if (!isSchemeCharacter(c, i == 0))
            break;
    }
    d.resourceSpecifier = Span{rest, size};
    if (d.leaves[Scheme] && (rest >= size || bytes.at(rest) != '/'))
        return d; // not split further

    CFIndex pathBegin = rest;
    if (size - rest >= 2 && bytes.at(rest) == '/' && bytes.at(rest + 1) == '/') {
        const Span authority{rest + 2, findFirst(bytes, rest + 2, size, "/?#")};
        if (authority.end > authority.begin) {
            d.netLocation = authority;
            splitAuthority(bytes, authority, d.leaves);
        }
        pathBegin = authority.end;
    }
    // The separators are tried in a fixed order, each search starting where the one before ended.
    // So a ";" after the "?" belongs to the query, and a "?" after the "#" to the fragment. The
    // path is set here even when it has no bytes.
    const CFIndex pathEnd = findFirst(bytes, pathBegin, size, ";?#");
    d.leaves[Path] = Span{pathBegin, pathEnd};
    CFIndex next = pathEnd;
    if (next < size && bytes.at(next) == ';') {
        const CFIndex end = findFirst(bytes, next + 1, size, "?#");
        d.leaves[Parameters] = Span{next + 1, end};
        next = end;
    }
    if (next < size && bytes.at(next) == '?') {
        const CFIndex end = findFirst(bytes, next + 1, size, "#");
        d.leaves[Query] = Span{next + 1, end};
        next = end;
    }
    if (next < size && bytes.at(next) == '#')
        d.leaves[Fragment] = Span{next + 1, size};
    return d;
}

// The component as a span of leaves (first to last), with the span itself.
struct Component {
    std::optional<Span> span;
    // Neighbours are looked for before firstLeaf and after lastLeaf, so the run must cover every
    // leaf that can lie inside the span.
    int firstLeaf;
    int lastLeaf;
};

Component componentOf(const Decomposition &d, CFURLComponentType type)
{
    switch (type) {
    case kCFURLComponentScheme:
        return {d.leaves[Scheme], Scheme, Scheme};
    case kCFURLComponentNetLocation:
        return {d.netLocation, User, Port};
    case kCFURLComponentPath:
        return {d.leaves[Path], Path, Path};
    case kCFURLComponentResourceSpecifier:
        // The run begins at User, so only the scheme can be a neighbour on the left, and nothing
        // can follow on the right.
        return {d.resourceSpecifier, User, Fragment};
    case kCFURLComponentUser:
        return {d.leaves[User], User, User};
    case kCFURLComponentPassword:
        return {d.leaves[Password], Password, Password};
    case kCFURLComponentUserInfo: {
        std::optional<Span> span;
        // splitAuthority never sets a password without a user, so testing the user is enough. The
        // span takes in the colon between them.
        if (d.leaves[User])
            span = Span{d.leaves[User]->begin, d.leaves[Password] ? d.leaves[Password]->end : d.leaves[User]->end};
        return {span, User, Password};
    }
    case kCFURLComponentHost:
        return {d.leaves[Host], Host, Host};
    case kCFURLComponentPort:
        return {d.leaves[Port], Port, Port};
    case kCFURLComponentParameterString:
        return {d.leaves[Parameters], Parameters, Parameters};
    case kCFURLComponentQuery:
        return {d.leaves[Query], Query, Query};
    case kCFURLComponentFragment:
        return {d.leaves[Fragment], Fragment, Fragment};
    }
    // The empty run, 0 to -1, tells byteRangeForComponent that the number is not a known
    // component.
    return {std::nullopt, 0, -1};
}

} // namespace

QByteArray CFURLGetBytes(const QUrl &url)
{
    return url.isValid() ? url.toEncoded(QUrl::FullyEncoded) : QByteArray();
}

CFRange CFURLGetByteRangeForComponent(const QUrl &url, CFURLComponentType component,
                                      CFRange *rangeIncludingSeparators)
{
    return platform::byteRangeForComponent(CFURLGetBytes(url), component, rangeIncludingSeparators);
}

namespace platform {

CFRange byteRangeForComponent(QByteArrayView bytes, CFURLComponentType component,
                              CFRange *rangeIncludingSeparators)
{
    const Decomposition d = decompose(bytes);
    const Component c = componentOf(d, component);
    if (c.firstLeaf > c.lastLeaf) {
        if (rangeIncludingSeparators)
            *rangeIncludingSeparators = CFRange{};
        return CFRange{};
    }
    // The neighbours present on either side bound the separators.
    std::optional<Span> previous;
    for (int leaf = c.firstLeaf - 1; leaf >= 0 && !previous; --leaf)
        previous = d.leaves[leaf];
    std::optional<Span> next;
    for (int leaf = c.lastLeaf + 1; leaf < LeafCount && !next; ++leaf)
        next = d.leaves[leaf];
    // In "mailto:x" no leaf follows the scheme, so the resource specifier at 7 bounds it and the
    // range with separators takes in the colon.
    if (!next && component == kCFURLComponentScheme && d.resourceSpecifier
        && d.resourceSpecifier->end > d.resourceSpecifier->begin)
        next = d.resourceSpecifier; // a URL not split further: the rest follows the ":"
    if (!c.span) {
        if (rangeIncludingSeparators)
            *rangeIncludingSeparators = CFRange{previous ? previous->end : 0, 0};
        return CFRange{};
    }
    if (rangeIncludingSeparators) {
        const CFIndex begin = previous ? previous->end : c.span->begin;
        const CFIndex end = next ? next->begin : c.span->end;
        *rangeIncludingSeparators = CFRange{begin, end - begin};
    }
    return CFRange{c.span->begin, c.span->end - c.span->begin};
}

} // namespace platform
