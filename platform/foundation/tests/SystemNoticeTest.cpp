#include "platform/foundation/SystemBeep.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/SystemObserver.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::SystemNotice;

TEST(SystemNotice, ObserverSeesBeepsAndLinesInOrder)
{
    std::vector<SystemNotice> seen;
    platform::setSystemObserver([&seen](const SystemNotice &notice) { seen.push_back(notice); });
    NSBeep();
    NSLog("Got error %d when calling AECoerceDesc", -1700);
    NSLogLine(QStringLiteral("100% literal %s %d"));
    platform::setSystemObserver({});
    NSBeep(); // no longer observed

    const std::vector<SystemNotice> expected = {
        {SystemNotice::Kind::Beep, {}},
        {SystemNotice::Kind::LogLine, QStringLiteral("Got error -1700 when calling AECoerceDesc")},
        {SystemNotice::Kind::LogLine, QStringLiteral("100% literal %s %d")},
    };
    EXPECT_EQ(seen, expected);
}

} // namespace
