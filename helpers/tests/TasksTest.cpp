/*
 * Checks that tnTerminate returns true only while a process runs, and that its request ends a long
 * sleep by a signal, not by a normal exit.
 */
#include "helpers/TNCoreUtils/Tasks.h"

#include <gtest/gtest.h>

namespace {

TEST(Tasks, TerminateAsksOnlyARunningTask)
{
    QProcess task;
    EXPECT_FALSE(TNCoreUtils::tnTerminate(task));

    task.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(task.waitForStarted());
    EXPECT_TRUE(TNCoreUtils::tnTerminate(task));
    ASSERT_TRUE(task.waitForFinished(10000));
    EXPECT_EQ(task.exitStatus(), QProcess::CrashExit);
    EXPECT_FALSE(TNCoreUtils::tnTerminate(task));
}

} // namespace
