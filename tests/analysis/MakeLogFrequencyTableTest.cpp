/*
 * Checks that the log-frequency table has the right size, spacing and order, and that it agrees
 * with the band centres of the Gabor analyzer.
 */
#include "analysis/MakeLogFrequencyTable.h"

#include "platform/gabor/GaborAnalyzer.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (MakeLogFrequencyTable, TheNoteEditorsTableGivesTheCentresOfTheSpectrogramRowsBottomFirst)
{
    std::vector<double> table { 1.0, 2.0 };
    MakeLogFrequencyTable (table, 9, 26.803001750866855, 88);

    ASSERT_EQ (table.size(), 792u);
    EXPECT_DOUBLE_EQ (table.front(), 26.803001750866855);
    EXPECT_NEAR (table.back(), 26.803001750866855 * std::exp2 (791.0 / 108.0), 1e-9);
    EXPECT_NEAR (table.back(), 4295.0, 0.5);
    EXPECT_NEAR (table[9] / table[0], std::exp2 (1.0 / 12.0), 1e-12) << "nine rows a semitone";

    // Row r of a picture shows band 268 + r, the highest at the top.
    const zantic::gabor::analyzer anl (zantic::gabor::parameters (zantic::gabor::log_fq_scale (108, 20.0 / 48000.0, 440.0 / 48000.0)));

    // The table rises while band numbers fall in frequency, so row 0 pairs table[791] with band
    // 268 and row 791 pairs table[0] with band 1059.
    for (int r = 0; r < 792; ++r)
        ASSERT_NEAR (table[(size_t) (791 - r)] / (anl.band_ff (268 + r) * 48000.0), 1.0, 1e-9) << "row " << r;
}

TEST (MakeLogFrequencyTable, NoBinsOrNoSemitonesGiveAnEmptyTable)
{
    std::vector<double> table { 1.0 };
    MakeLogFrequencyTable (table, 0, 27.5, 88);
    EXPECT_TRUE (table.empty());

    table = { 1.0 };
    // The product 9 * -3 is negative and must not be turned into a huge unsigned size.
    MakeLogFrequencyTable (table, 9, 27.5, -3);
    EXPECT_TRUE (table.empty());
}
