// Whether an environment shows windows on a display or offscreen, which
// decides what a desktop starts for it (its screens, its accessibility bus).
#include "platform/application/DisplayChoice.h"

#include <QByteArray>
#include <QList>

#include <gtest/gtest.h>

#include <optional>

namespace {

// SetUp() saves these in array order and TearDown() restores them by index, so both must walk the
// same array.
const char *const kVariables[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};

// The environment belongs to the whole process, so without the restoring step the last case would
// leak into later tests.
class DisplayChoice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The optional keeps an unset variable apart from one set to an empty value, so each is
        // restored as it was.
        for (const char *name : kVariables)
            m_saved.append(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    }
    void TearDown() override
    {
        for (qsizetype i = 0; i < m_saved.size(); ++i)
            set(kVariables[i], m_saved[i] ? m_saved[i]->constData() : nullptr);
    }
    // Null removes the variable, while "" sets it to an empty value; the cases use both.
    static void set(const char *name, const char *value)
    {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }

private:
    QList<std::optional<QByteArray>> m_saved;
};

TEST_F(DisplayChoice, TheNamedPlatformDecidesAndElseANamedDisplay)
{
    // A named platform outweighs the displays: "offscreen" with DISPLAY ":3" stays off the
    // display. With no platform named, either display variable is enough, but an empty one counts
    // as none.
    const struct {
        const char *platform; // nullptr: unset
        const char *display;
        const char *wayland;
        bool onDisplay;
        const char *platformAfterwards; // after drawOffscreenWithoutDisplay()
    } cases[] = {
        {nullptr, nullptr, nullptr, false, "offscreen"},
        {nullptr, ":3", nullptr, true, nullptr},
        {nullptr, nullptr, "wayland-1", true, nullptr},
        {nullptr, "", "", false, "offscreen"},
        {"offscreen", ":3", nullptr, false, "offscreen"},
        {"offscreen:configfile=/tmp/screens.json", ":3", nullptr, false, "offscreen:configfile=/tmp/screens.json"},
        {"minimal", ":3", "wayland-1", false, "minimal"},
        {"xcb", ":3", nullptr, true, "xcb"},
        {"wayland;xcb", nullptr, "wayland-1", true, "wayland;xcb"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.platform ? c.platform : "(unset)") << " DISPLAY=" << (c.display ? c.display : "(unset)")
                                        << " WAYLAND_DISPLAY=" << (c.wayland ? c.wayland : "(unset)"));
        set("QT_QPA_PLATFORM", c.platform);
        set("DISPLAY", c.display);
        set("WAYLAND_DISPLAY", c.wayland);
        EXPECT_EQ(platform::windowsShowOnDisplay(), c.onDisplay);
        // Called after the first check because it can set QT_QPA_PLATFORM, as in the first row,
        // where unset becomes "offscreen".
        platform::drawOffscreenWithoutDisplay();
        // Null means the variable must still be unset, as with DISPLAY ":3" alone.
        if (c.platformAfterwards)
            EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), c.platformAfterwards);
        else
            EXPECT_FALSE(qEnvironmentVariableIsSet("QT_QPA_PLATFORM"));
    }
}

} // namespace
