/*
 * Checks how a signal is brought to -27 dB over its active windows, with a boost stopped where the
 * peak would pass -1 dB. Synthetic windows of known RMS and peak go in; the tests then compare the
 * returned gain in dB and the samples scaled in place.
 */
#include "analysis/DrumInputLoudness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    float fromDb (double db)   { return (float) std::pow (10.0, db / 20.0); }

    /** Windows of 4410 samples, each with the given RMS and one sample at the given peak. */
    std::vector<float> makeSignal (int windows, double rmsDb, double peakDb)
    {
        const double rms = std::pow (10.0, rmsDb / 20.0), peak = std::pow (10.0, peakDb / 20.0);
        // Solves peak² + 4409 a² = 4410 rms² for a, so the single peak sample doesn't shift the
        // window's RMS.
        const auto a = (float) std::sqrt ((4410.0 * rms * rms - peak * peak) / 4409.0);
        EXPECT_LE (a, peak);
        std::vector<float> x;

        for (int w = 0; w < windows; ++w)
        {
            x.push_back ((float) peak);

            for (int i = 1; i < 4410; ++i)
                x.push_back (i % 2 == 0 ? a : -a);
        }

        return x;
    }
}

TEST (DrumInputLoudness, BringsActiveWindowsToMinus27DbWithoutLiftingThePeakAboveMinus1Db)
{
    struct Case { const char* what; double rmsDb, peakDb, expectedGainDb; };
    // The wanted gain is -27 minus the RMS; a boost is also held to -1 minus the peak, but not
    // below 0. At -40 and -10 dB that gives min (13, 9) = 9.
    const Case cases[] = {
        { "quiet, peak limits the boost",         -40.0, -10.0,  9.0 },
        { "quiet, room to boost fully",           -40.0, -20.0, 13.0 },
        { "peak already above -1 dB: no boost",   -30.0,  -0.5,  0.0 },
        { "loud: attenuated whatever the peak",   -20.0, -10.0, -7.0 },
        { "loud with a near full-scale peak",     -20.0,  -0.1, -7.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto x = makeSignal (10, c.rmsDb, c.peakDb);
        const auto original = x;

        const auto gainDb = NormaliseDrumInputLoudness (x);
        EXPECT_NEAR (gainDb, c.expectedGainDb, 1.0e-4);

        const auto gain = (float) std::pow (10.0, gainDb / 20.0);

        for (size_t i = 0; i < x.size(); i += 997)
            ASSERT_EQ (x[i], original[i] * gain);
    }
}

TEST (DrumInputLoudness, MeasuresOnlyActiveWindows)
{
    // Five windows at -40 dB, five below the activity floor: the quiet ones don't count.
    auto x = makeSignal (5, -40.0, -20.0);
    // Averaged in by energy, these would pull the level down to about -43 dB and the gain up to
    // about 16.
    x.insert (x.end(), 5 * 4410, fromDb (-70.0));
    x.push_back (fromDb (-70.0));   // a short last window, also inactive

    EXPECT_NEAR (NormaliseDrumInputLoudness (x), 13.0, 1.0e-4);
}

TEST (DrumInputLoudness, LeavesSilenceAndEmptySignalsAlone)
{
    std::vector<float> empty;
    EXPECT_EQ (NormaliseDrumInputLoudness (empty), 0.0);

    std::vector<float> silent (10000, 0.0f);
    silent[5000] = 1.0e-4f;   // still below the activity floor in its window
    const auto original = silent;
    EXPECT_EQ (NormaliseDrumInputLoudness (silent), 0.0);
    EXPECT_EQ (silent, original);
}
