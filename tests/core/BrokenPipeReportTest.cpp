#include "common/BrokenPipeReport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

// A write into a pipe nobody reads: the process still dies of SIGPIPE, as ctest expects, after
// saying where the write came from and what the descriptor was.
TEST (BrokenPipeReport, AWriteToAClosedPipeIsReportedAndStillEndsTheProcessBySigpipe)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            zantic::test::installBrokenPipeReport();
            int ends[2];
            if (pipe (ends) != 0)
                _exit (3);
            close (ends[0]);
            const char byte = 0;
            [[maybe_unused]] const auto written = write (ends[1], &byte, 1);
            _exit (0);
        },
        testing::KilledBySignal (SIGPIPE),
        "SIGPIPE: a write to a closed pipe or socket.*Backtrace:(.|\n)*open file descriptors:(.|\n)* -> pipe:");
}
