/*
 * Checks the elapsed-time text and the one-line progress display built from a ProgressSnapshot,
 * including how the line shrinks to fit a terminal width.
 */
#include <gtest/gtest.h>

#include "cli/Progress.h"

namespace korvane::cli {
namespace {

TEST(FormatElapsed, ShowsMinutesSecondsAndHoursWhenThereAreAny) {
    EXPECT_EQ(FormatElapsed(0), QStringLiteral("0:00"));
    // The input is in milliseconds: 65,400 ms is 65 whole seconds, shown as 1:05 with the fraction
    // dropped, and 43,207,000 ms is 12 h 0 min 7 s.
    EXPECT_EQ(FormatElapsed(65'400), QStringLiteral("1:05"));
    EXPECT_EQ(FormatElapsed(43'207'000), QStringLiteral("12:00:07"));
    EXPECT_EQ(FormatElapsed(-5), QStringLiteral("0:00"));
}

TEST(ProgressBarLine, ShowsMessagesMegabytesRateAndTimeLeft) {
    ProgressSnapshot progress;
    progress.Messages = 1234;
    progress.BytesDone = 100LL << 20;
    progress.BytesTotal = 300LL << 20;
    progress.ElapsedMs = 4000;
    // 100 of 300 MB in 4 s is 25 MB/s, and the remaining 200 MB take 8 s at that rate; 13 of the
    // 40 bar cells are filled for 33%.
    EXPECT_EQ(ProgressBarLine(progress, 120),
              QStringLiteral("[#############...........................]  33% "
                             "1234 messages  100.0/300.0 MB  25.0 MB/s  ETA 0:08"));
}

TEST(ProgressBarLine, FitsANarrowTerminalAndDropsTheBarFirst) {
    ProgressSnapshot progress;
    progress.Messages = 7;
    progress.BytesDone = 1 << 20;
    progress.BytesTotal = 2 << 20;
    progress.ElapsedMs = 1000;
    for (const int width : {80, 60, 40, 20}) {
        EXPECT_LT(ProgressBarLine(progress, width).size(), width) << width;
    }
    EXPECT_FALSE(ProgressBarLine(progress, 40).startsWith(u'['));
}

TEST(ProgressBarLine, UnknownRateHasNoEstimate) {
    ProgressSnapshot progress;
    progress.BytesTotal = 10;
    // ElapsedMs is left at zero, so there is no rate and the estimate is shown as dashes.
    EXPECT_TRUE(ProgressBarLine(progress, 100).endsWith(QStringLiteral("ETA --:--")));
    // An empty mailbox counts as done.
    progress.BytesTotal = 0;
    EXPECT_TRUE(ProgressBarLine(progress, 100).contains(QStringLiteral("100%")));
}

}  // namespace
}  // namespace korvane::cli
