/*
 * Turns the text of a screen configuration into screens in two passes. The first reads the text
 * from left to right into integer layouts, moving one shared position forward as words and numbers
 * match. The second compares each layout with the frames before it, takes the menu bar and the
 * Dock off its visible part, and only then makes floating-point rectangles. The first failure ends
 * the work with a message and no screens, so a caller gets either the full list or a reason. The
 * limit on the whole desktop comes last, because it needs all the frames.
 */
#include "platform/application/ScreenConfiguration.h"

#include <algorithm>
#include <optional>

namespace platform {
namespace {

constexpr int kMaxScreens = 16;
// Every point of a desktop costs 4 bytes in a screenshot, and a window may
// be as large as a screen: a screen is at most 8192 points each way (an 8K
// display), and all screens together span at most as many points as one
// such screen, so that a picture of the desktop stays within 256 MiB.
constexpr int kMaxCount = 8192;
// The cast makes the multiplication a 64-bit one, to match the 64-bit spans it is compared with;
// the product is 67108864.
constexpr qint64 kMaxDesktopPoints = qint64(kMaxCount) * kMaxCount;
// With these bounds an edge lies at most at 32767 + 8192 = 40959, so the sums in
// IntRect::overlaps() fit an int, and whole numbers this small are exact in a float as well.
constexpr int kMinCoordinate = -32768;
constexpr int kMaxCoordinate = 32767;
constexpr int kMainMenuBarHeight = 22;

enum class DockEdge { Left, Right, Bottom };

struct ScreenLayout {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // Unset means the option was not given, which is not the same as 0: unset leaves the main
    // screen its 22 points, while 0 takes the bar away.
    std::optional<int> menuBar;
    std::optional<DockEdge> dockEdge;
    // Has a meaning only while dockEdge is set.
    int dockDepth = 0;
};

// Integer frames, so the checks are exact before anything becomes a float.
struct IntRect {
    int x, y, width, height;

    // Frames overlap when their spans cross on both axes. The comparisons are strict, so frames
    // that share only an edge pass: for x spans 0 to 1440 and 1440 to 2720, 1440 < 1440 is false.
    bool overlaps(const IntRect &other) const
    {
        return x < other.x + other.width && other.x < x + width && y < other.y + other.height
            && other.y < y + height;
    }
};

class Parser {
public:
    explicit Parser(QStringView text)
        : m_text(text)
    {
    }

    ScreenConfiguration parse();

private:
    bool parseScreen(ScreenLayout &layout);
    bool parseOption(ScreenLayout &layout);
    bool parseDock(ScreenLayout &layout);
    std::optional<int> number(const QString &what, int min, int max);
    std::optional<NSScreen> place(const ScreenLayout &layout, const QList<IntRect> &earlier);

    bool take(QStringView word);
    QString where() const;
    bool fail(const QString &why);

    // A view, not a copy: the text must outlive the parser. parseScreenConfiguration() keeps to
    // this by using a temporary parser within one expression.
    QStringView m_text;
    // Index of the first unread character. It never passes the end of the text, which take() and
    // where() need for their slices.
    qsizetype m_pos = 0;
    int m_screen = 0; // 1-based number of the screen being read, for messages
    // Belongs to the whole text, not to one screen, so a Dock on screen 1 rules out another on
    // screen 2.
    bool m_haveDock = false;
    QString m_error;
};

// Reads every layout before placing one, so a syntax error late in the text is reported ahead of
// an overlap between earlier screens.
ScreenConfiguration Parser::parse()
{
    if (m_text.isEmpty())
        return {{}, QStringLiteral("the screen configuration is empty")};

    QList<ScreenLayout> layouts;
    do {
        // Tested before the next screen is read, so anything after the sixteenth screen's comma
        // gets this message, even if it is malformed.
        if (layouts.size() == kMaxScreens)
            return {{}, QStringLiteral("more than %1 screens").arg(kMaxScreens)};
        m_screen = layouts.size() + 1;
        ScreenLayout layout;
        if (!parseScreen(layout))
            return {{}, m_error};
        layouts.append(layout);
    } while (take(u","));
    // The loop stops at the first character that is not a comma. Without this check, trailing text
    // such as a space would be silently dropped.
    if (m_pos != m_text.size()) {
        fail(QStringLiteral("expected \",\" or \"+\" %1").arg(where()));
        return {{}, m_error};
    }

    QList<NSScreen> screens;
    QList<IntRect> frames;
    // Zero is a correct start for all four, since the main screen's corner is at 0,0. The spans
    // are 64-bit because their product can exceed an int: each can reach 40959 + 32768 = 73727.
    qint64 left = 0, bottom = 0, right = 0, top = 0;
    for (const ScreenLayout &layout : layouts) {
        // Counted again for this pass: place() uses it for the default menu bar, and fail() for
        // the number in the message.
        m_screen = screens.size() + 1;
        const std::optional<NSScreen> screen = place(layout, frames);
        if (!screen)
            return {{}, m_error};
        screens.append(*screen);
        frames.append({layout.x, layout.y, layout.width, layout.height});
        left = std::min<qint64>(left, layout.x);
        bottom = std::min<qint64>(bottom, layout.y);
        right = std::max<qint64>(right, qint64(layout.x) + layout.width);
        top = std::max<qint64>(top, qint64(layout.y) + layout.height);
    }
    // A picture of the desktop covers the rectangle around all screens.
    if ((right - left) * (top - bottom) > kMaxDesktopPoints)
        return {{}, QStringLiteral("the screens span %1x%2 points; a desktop spans at most %3 points (%4x%4)")
                        .arg(right - left).arg(top - bottom).arg(kMaxDesktopPoints).arg(kMaxCount)};
    return {screens, {}};
}

bool Parser::parseScreen(ScreenLayout &layout)
{
    const std::optional<int> width = number(QStringLiteral("a width"), 1, kMaxCount);
    if (!width)
        return false;
    if (!take(u"x"))
        return fail(QStringLiteral("expected \"x\" between width and height %1").arg(where()));
    const std::optional<int> height = number(QStringLiteral("a height"), 1, kMaxCount);
    if (!height)
        return false;
    layout.width = *width;
    layout.height = *height;

    if (take(u"@")) {
        const std::optional<int> x = number(QStringLiteral("an origin x"), kMinCoordinate, kMaxCoordinate);
        if (!x)
            return false;
        if (!take(u","))
            return fail(QStringLiteral("expected \",\" between origin x and y %1").arg(where()));
        const std::optional<int> y = number(QStringLiteral("an origin y"), kMinCoordinate, kMaxCoordinate);
        if (!y)
            return false;
        // The main screen may spell out its origin, but only as 0,0. When it leaves the origin
        // out, the layout's initial zeros stand.
        if (m_screen == 1 && (*x != 0 || *y != 0))
            return fail(QStringLiteral("the main screen's origin is 0,0"));
        layout.x = *x;
        layout.y = *y;
    } else if (m_screen != 1) {
        return fail(QStringLiteral("expected an origin \"@x,y\" %1").arg(where()));
    }

    while (take(u"+")) {
        if (!parseOption(layout))
            return false;
    }
    return true;
}

bool Parser::parseOption(ScreenLayout &layout)
{
    if (take(u"dock="))
        return parseDock(layout);
    if (!take(u"menubar="))
        return fail(QStringLiteral("expected \"menubar=\" or \"dock=\" %1").arg(where()));
    if (m_screen != 1)
        return fail(QStringLiteral("only the main screen has a menu bar"));
    if (layout.menuBar)
        return fail(QStringLiteral("\"menubar\" is given twice"));
    // A height of 0 fills the field too, so "+menubar=0+menubar=22" is still refused as given
    // twice.
    layout.menuBar = number(QStringLiteral("a menu bar height"), 0, kMaxCount);
    return layout.menuBar.has_value();
}

bool Parser::parseDock(ScreenLayout &layout)
{
    if (m_haveDock)
        return fail(QStringLiteral("there is only one Dock"));
    m_haveDock = true;
    if (take(u"left"))
        layout.dockEdge = DockEdge::Left;
    else if (take(u"right"))
        layout.dockEdge = DockEdge::Right;
    else if (take(u"bottom"))
        layout.dockEdge = DockEdge::Bottom;
    else
        return fail(QStringLiteral("expected a Dock edge \"left\", \"right\" or \"bottom\" %1").arg(where()));
    if (!take(u":"))
        return fail(QStringLiteral("expected \":\" before the Dock's depth %1").arg(where()));
    const std::optional<int> depth = number(QStringLiteral("a Dock depth"), 1, kMaxCount);
    if (!depth)
        return false;
    layout.dockDepth = *depth;
    return true;
}

// Accepts only the digits 0 to 9, not other Unicode digits. A minus sign is taken only where min
// is below 0, so "-1" as a menu bar height is reported as a missing number.
std::optional<int> Parser::number(const QString &what, int min, int max)
{
    const qsizetype start = m_pos;
    const bool negative = min < 0 && take(u"-");
    qint64 value = 0;
    while (m_pos < m_text.size() && m_text[m_pos] >= u'0' && m_text[m_pos] <= u'9') {
        // Saturates, so a long run of digits reads as out of range, not as a wrapped value.
        value = std::min<qint64>(value * 10 + (m_text[m_pos].unicode() - u'0'), qint64(max) + 1);
        ++m_pos;
    }
    // No digit was read. Going back to the start puts a lone sign into the message: "@1440,-" is
    // reported at "-".
    if (m_pos == start + (negative ? 1 : 0)) {
        m_pos = start;
        fail(QStringLiteral("expected %1 %2").arg(what, where()));
        return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < min || value > max) {
        fail(QStringLiteral("%1 must be %2 to %3").arg(what).arg(min).arg(max));
        return std::nullopt;
    }
    return int(value);
}

// `earlier` must hold the frames in screen order, because the index plus one becomes the screen
// number in the message.
std::optional<NSScreen> Parser::place(const ScreenLayout &layout, const QList<IntRect> &earlier)
{
    const IntRect frame{layout.x, layout.y, layout.width, layout.height};
    for (qsizetype i = 0; i < earlier.size(); ++i) {
        if (frame.overlaps(earlier[i])) {
            fail(QStringLiteral("the frame overlaps screen %1").arg(i + 1));
            return std::nullopt;
        }
    }

    IntRect visible = frame;
    // The menu bar is at the top and y grows upward, so it only lowers the height, while a Dock at
    // the left or bottom also moves the origin. "1440x900+dock=bottom:60" gives y 60 and height
    // 900 - 22 - 60 = 818.
    visible.height -= layout.menuBar.value_or(m_screen == 1 ? kMainMenuBarHeight : 0);
    if (layout.dockEdge) {
        switch (*layout.dockEdge) {
        case DockEdge::Left:
            visible.x += layout.dockDepth;
            visible.width -= layout.dockDepth;
            break;
        case DockEdge::Right:
            visible.width -= layout.dockDepth;
            break;
        case DockEdge::Bottom:
            visible.y += layout.dockDepth;
            visible.height -= layout.dockDepth;
            break;
        }
    }
    // The subtractions can go below zero: "100x100+dock=left:200" leaves a width of -100.
    if (visible.width <= 0 || visible.height <= 0) {
        fail(QStringLiteral("the menu bar and the Dock leave nothing visible"));
        return std::nullopt;
    }
    return NSScreen(NSMakeRect(frame.x, frame.y, frame.width, frame.height),
        NSMakeRect(visible.x, visible.y, visible.width, visible.height));
}

// Moves the position only on a match, so callers can try one word after another. The match is
// case-sensitive: "X" is not "x".
bool Parser::take(QStringView word)
{
    if (!m_text.sliced(m_pos).startsWith(word))
        return false;
    m_pos += word.size();
    return true;
}

QString Parser::where() const
{
    if (m_pos == m_text.size())
        return QStringLiteral("at the end");
    constexpr qsizetype kShown = 12;
    const QStringView rest = m_text.sliced(m_pos);
    const QString shown = rest.size() > kShown ? rest.first(kShown).toString() + QStringLiteral("...") : rest.toString();
    return QStringLiteral("at \"%1\"").arg(shown);
}

// Returns false so that a caller can record the reason and give up in one statement.
bool Parser::fail(const QString &why)
{
    m_error = QStringLiteral("screen %1: %2").arg(m_screen).arg(why);
    return false;
}

} // namespace

ScreenConfiguration parseScreenConfiguration(QStringView text)
{
    return Parser(text).parse();
}

} // namespace platform
