/*
 * Pins down which detection thresholds are accepted and which defaults each drum class gets. The
 * defaults serve as the valid starting set for the range check, and the class table supplies names
 * and notes.
 */
#include "analysis/DrumClasses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST (DrumClasses, ThresholdsAreValidOnlyWhenAllNineLieWithinTheRange)
{
    struct Case { const char* what; float value; bool valid; };
    const Case cases[] = {
        { "lowest allowed",  0.001f,  true },
        { "highest allowed", 0.999f,  true },
        { "default",         0.93f,   true },
        { "below the range", 0.0009f, false },
        { "above the range", 0.9995f, false },
        { "zero",            0.0f,    false },
        { "NaN",             std::numeric_limits<float>::quiet_NaN(), false },
        { "infinity",        std::numeric_limits<float>::infinity(),  false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto thresholds = getDefaultDrumThresholds();
        // Only one entry changes and the other eight keep valid defaults, so the result depends on
        // this value alone and one bad entry must reject the set.
        thresholds[6] = c.value;
        EXPECT_EQ (AreDrumThresholdsValid (thresholds), c.valid);
    }

    // A null argument is reported as invalid instead of being read.
    EXPECT_FALSE (AreDrumThresholdsValid (nullptr));
}

TEST (DrumClasses, DefaultsFollowTheClassTable)
{
    const auto defaults = getDefaultDrumThresholds();
    const float expected[] = { 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.93f, 0.93f, 0.9f, 0.9f };

    // Compares exactly, with no tolerance, and the order matters: position i in both arrays
    // belongs to row i of the class table.
    for (int i = 0; i < numDrumClasses; ++i)
        EXPECT_EQ (defaults[(size_t) i], expected[i]) << drumClassTable[(size_t) i].name;

    EXPECT_EQ (drumClassTable[4].gmNote, 43);   // low tom sits between the hi-hats' 42 and 46
}
