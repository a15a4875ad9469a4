/*
 * Checks the conversions between quarters, bars and beats in HostBarConverter when the metre
 * changes. Bars are numbered from 0 across all signatures, and beats are counted in the
 * denominator's unit of the signature in force, so an eighth is one beat in 6/8.
 */
#include "model/HostBarConverter.h"

#include <gtest/gtest.h>

namespace
{
using Bar = MusicalContextInterface::BarSignature;
}

TEST (HostBarConverter, BarsAndBeatsRoundTripOverMetreChanges)
{
    // 4/4 from quarter 0, 3/4 from 8, 6/8 from 14.
    const HostBarConverter bars (std::vector<Bar> { { 4, 4, 0.0 }, { 3, 4, 8.0 }, { 6, 8, 14.0 } });
    ASSERT_TRUE (bars.isAvailable());

    struct Case { double quarter; double bar; double beat; int numerator; };
    // Two 4/4 bars and two 3/4 bars lie before quarter 14, so the 6/8 starts at bar 4 and beat 14.
    // Quarter 15.5 is 1.5 quarters, or 3 eighths, further on: beat 17. A 6/8 bar lasts 3 quarters,
    // so bar 5 starts at 17.
    const Case cases[] = {
        { 0.0, 0, 0, 4 },   { 3.9, 0, 3.9, 4 }, { 4.0, 1, 4, 4 },    { 8.0, 2, 8, 3 },
        { 10.9, 2, 10.9, 3 }, { 11.0, 3, 11, 3 }, { 14.0, 4, 14, 6 }, { 15.5, 4, 17, 6 },
        { 17.0, 5, 20, 6 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.quarter);
        EXPECT_DOUBLE_EQ (bars.barIndexOfQuarter (c.quarter), c.bar);
        EXPECT_NEAR (bars.beatAtQuarter (c.quarter), c.beat, 1.0e-9);
        EXPECT_NEAR (bars.quarterOfBeat (bars.beatAtQuarter (c.quarter)), c.quarter, 1.0e-9);
        EXPECT_EQ (bars.signatureAtQuarter (c.quarter).numerator, c.numerator);
        EXPECT_LE (bars.quarterOfBar (c.bar), c.quarter + 1.0e-9);
        EXPECT_GT (bars.quarterOfBar (c.bar + 1), c.quarter);
    }
}

TEST (HostBarConverter, ThreeFourBarsAndQuartersBeforeTheFirstSignature)
{
    const HostBarConverter bars (std::vector<Bar> { { 3, 4, 0.0 } });

    EXPECT_DOUBLE_EQ (bars.barIndexOfQuarter (2.9), 0);
    EXPECT_DOUBLE_EQ (bars.barIndexOfQuarter (3.0), 1);
    EXPECT_DOUBLE_EQ (bars.quarterOfBar (2), 6.0);

    // Before the first signature the bars continue backwards: quarter -1 is in bar -1, not 0.
    EXPECT_DOUBLE_EQ (bars.barIndexOfQuarter (-1.0), -1);
    // -3.5 / 3 is -1.17, which has to round down to -2; cutting the fraction off would give -1.
    EXPECT_DOUBLE_EQ (bars.barIndexOfQuarter (-3.5), -2);
    EXPECT_DOUBLE_EQ (bars.quarterOfBar (-1), -3.0);
}

TEST (HostBarConverter, BeatCountsAreRoundedWhereASignatureStartsMidBeat)
{
    // A 6/8 starts half-way through a quarter (2.5 beats in: rounds up to 3), and a 3/4 starts
    // half-way through an eighth (4.5 beats in: rounds up to 5).
    const HostBarConverter bars (std::vector<Bar> { { 4, 4, 0.0 }, { 6, 8, 2.5 }, { 3, 4, 3.25 } });

    EXPECT_DOUBLE_EQ (bars.beatAtQuarter (2.5), 3.0);
    EXPECT_DOUBLE_EQ (bars.beatAtQuarter (3.0), 4.0);
    EXPECT_DOUBLE_EQ (bars.beatAtQuarter (3.25), 5.0);
    EXPECT_DOUBLE_EQ (bars.quarterOfBeat (3.0), 2.5);
    // Beat 6 is one beat after the 3/4 starts at beat 5, so 3.25 + 1.
    EXPECT_DOUBLE_EQ (bars.quarterOfBeat (6.0), 4.25);
}

TEST (HostBarConverter, UnusableSignaturesAreLeftOut)
{
    EXPECT_FALSE (HostBarConverter (std::nullopt).isAvailable());
    EXPECT_FALSE (HostBarConverter (std::vector<Bar>()).isAvailable());
    EXPECT_FALSE (HostBarConverter (std::vector<Bar> { { 0, 4, 0.0 }, { 4, 0, 0.0 } }).isAvailable());

    const HostBarConverter bars (std::vector<Bar> { { 4, 4, 0.0 }, { 4, -8, 4.0 },
                                                    { 3, 4, std::numeric_limits<double>::quiet_NaN() } });
    // Only the 4/4 signature remains: one entry has a negative denominator, the other no valid
    // position. Quarter 100 is then 100 / 4 = bar 25.
    EXPECT_EQ (bars.signatureAtQuarter (100.0).numerator, 4);
    EXPECT_DOUBLE_EQ (bars.barIndexOfQuarter (100.0), 25);
}
