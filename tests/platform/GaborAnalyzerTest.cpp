/*
 * Checks the Gabor analysis behind the spectrogram: where its bands lie, which parameters it
 * refuses, and what magnitudes it gives for sines, a click, silence and noise. An analyzer holds
 * the band layout, samples fed through analyze fill a coefs object, finish marks the end of the
 * signal, and render_magnitudes turns the coefficients into columns. Two helpers drive this path,
 * one rendering as columns become ready and the other after everything is analysed, and their
 * results must be identical.
 */
#include "platform/gabor/GaborAnalyzer.h"
#include "platform/gabor/GaborCoefs.h"
#include "platform/gabor/GaborRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <stdexcept>
#include <vector>

using namespace zantic::gabor;

namespace
{
    constexpr double rate = 48000.0;
    // Band numbers rise as frequency falls: 268 lies near 4295 Hz and 1059, the last one included,
    // near 27 Hz. That makes 1060 - 268 = 792 rows.
    constexpr int firstBand = 268, endBand = 1060;   // what the spectrogram layer renders
    constexpr int timeScaleLog2 = 9;                 // 512 samples per column

    // Built on first use and then shared by the tests, which only read it; the reference stays
    // valid until the program ends.
    const analyzer& layerAnalyzer()
    {
        // Frequencies are given as fractions of the sample rate, so 20 Hz becomes 20 / 48000,
        // about 0.000417.
        static const analyzer anl (parameters (log_fq_scale (108, 20.0 / rate, 440.0 / rate)));
        return anl;
    }

    /** Band magnitudes, one row per band from firstBand, one column per 512 samples. */
    struct Grid
    {
        int64_t columns = 0;
        std::vector<float> values;

        // Rows are stored one after another: band 269, column 3 is found at 1 * columns + 3. The
        // band must lie in firstBand..endBand - 1, as nothing checks it here.
        float at (int band, int64_t column) const   { return values[(size_t) ((band - firstBand) * columns + column)]; }

        int64_t peakColumn (int band) const
        {
            int64_t best = 0;

            // The strict comparison keeps the earliest column when several are equally high.
            for (int64_t c = 1; c < columns; ++c)
                if (at (band, c) > at (band, best))
                    best = c;

            return best;
        }

        /** Columns at or above half the band's peak. */
        int64_t width (int band) const
        {
            const auto half = 0.5f * at (band, peakColumn (band));
            int64_t n = 0;

            // Counts columns anywhere in the row, so separate bumps above half the peak would add
            // up.
            for (int64_t c = 0; c < columns; ++c)
                n += at (band, c) >= half ? 1 : 0;

            return n;
        }
    };

    /** Feeds the signal in pieces of chunk samples, rendering each band as soon as it is ready
        and forgetting what was rendered, as the spectrogram layer does. */
    Grid renderStreaming (const std::vector<float>& signal, int64_t chunk)
    {
        const auto& anl = layerAnalyzer();
        coefs c (anl, firstBand, endBand);
        Grid grid;
        // Whole columns only: 72000 samples give 140, and the remaining 320 samples get no column
        // of their own.
        grid.columns = (int64_t) signal.size() >> timeScaleLog2;
        // Magnitudes are not negative, so a cell still at -1 shows that a column was never
        // rendered.
        grid.values.assign ((size_t) ((endBand - firstBand) * grid.columns), -1.0f);
        // For each band, the number of columns already rendered, which is also the next column to
        // render. Bands advance separately because they become ready at different times.
        std::vector<int64_t> done ((size_t) (endBand - firstBand), 0);
        const auto length = (int64_t) signal.size();

        for (int64_t t0 = 0;;)
        {
            const auto t1 = std::min (length, t0 + chunk);
            // The pointer is moved along with t0: it must point at sample t0, not at the start of
            // the signal.
            anl.analyze (signal.data() + t0, t0, t1, c);
            t0 = t1;

            // Finishing comes before the last round of rendering, because it releases the columns
            // that were still waiting for later samples.
            if (t0 == length)
                anl.finish (c);

            for (int band = firstBand; band < endBand; ++band)
            {
                auto& d = done[(size_t) (band - firstBand)];
                // Held to the grid's size, since the analysis may offer columns past the last
                // whole one.
                const auto ready = std::min (grid.columns, c.columns_ready (band, timeScaleLog2));

                if (ready > d)
                {
                    // Renders one band over columns d to ready - 1. The output pointer is already
                    // moved to this band's row and to column d, so new columns continue where the
                    // previous ones ended.
                    render_magnitudes (anl, c, band, band + 1, d, ready, timeScaleLog2,
                                       grid.values.data() + (band - firstBand) * grid.columns + d, (size_t) grid.columns);
                    d = ready;
                    // Must follow the rendering. The position is in samples: with d = 3, what is
                    // given up lies before sample 1536, the place of the next column.
                    c.forget_before (band, d << timeScaleLog2);
                }
            }

            if (t0 == length)
                break;
        }

        return grid;
    }

    /** Analyses everything first, then renders the whole grid in one call. */
    Grid renderAtTheEnd (const std::vector<float>& signal)
    {
        const auto& anl = layerAnalyzer();
        coefs c (anl, firstBand, endBand);
        anl.analyze (signal.data(), 0, (int64_t) signal.size(), c);
        anl.finish (c);

        Grid grid;
        grid.columns = (int64_t) signal.size() >> timeScaleLog2;
        grid.values.resize ((size_t) ((endBand - firstBand) * grid.columns));
        render_magnitudes (anl, c, firstBand, endBand, 0, grid.columns, timeScaleLog2, grid.values.data(), (size_t) grid.columns);
        return grid;
    }

    // For ratios of amplitudes, so 0.01 is -40 dB.
    double decibels (double ratio)   { return 20.0 * std::log10 (ratio); }
}

//==============================================================================
TEST (GaborAnalyzer, BandLayoutAt48kHzMatchesTheSpectrogramRows)
{
    const auto& anl = layerAnalyzer();

    EXPECT_EQ (anl.bands_begin(), 0);
    EXPECT_EQ (anl.bandpass_bands_end(), 1106);
    EXPECT_EQ (anl.bands_end(), 1107);
    // Counted from 440 Hz in steps of 1/108 octave, band 0 is step 623, the last one below 24 kHz.
    // Band 268 is therefore step 355, and 440 * 2^(355 / 108) = 4294.86 Hz.
    EXPECT_NEAR (anl.band_ff (268) * rate, 4294.864, 0.001);
    EXPECT_NEAR (anl.band_ff (1059) * rate, 26.803, 0.001);
    EXPECT_EQ (anl.band_ff (1106), 0.0) << "the lowpass band";
    // Numbers outside the layout answer 0, the same as the lowpass band, instead of failing.
    EXPECT_EQ (anl.band_ff (-1), 0.0);
    EXPECT_EQ (anl.band_ff (1107), 0.0);
}

TEST (GaborAnalyzer, BandsLieOnTheReferenceGridFromJustBelowHalfTheRateToJustBelowTheMinimum)
{
    struct Case { const char* what; int bandsPerOctave; double sampleRate, minHz, refHz; };
    const Case cases[] = {
        { "the layer's analysis",     108, 48000.0, 20.0, 440.0 },
        { "a coarse scale at 44.1k",   12, 44100.0, 20.0, 440.0 },
        { "a reference off the grid",  24, 32000.0, 50.0, 431.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const analyzer anl (parameters (log_fq_scale (c.bandsPerOctave, c.minHz / c.sampleRate, c.refHz / c.sampleRate)));
        const auto last = anl.bandpass_bands_end() - 1;
        const auto spacing = std::exp2 (1.0 / c.bandsPerOctave);

        EXPECT_LT (anl.band_ff (0), 0.5);
        // One more step up would reach half the rate, so no band is missing at the top. The tiny
        // allowance covers rounding.
        EXPECT_GE (anl.band_ff (0) * spacing, 0.5 * (1.0 - 1e-12));
        // The last bandpass band is the first one at or below the minimum. In the first case that
        // is 19.95 Hz, after 20.08 Hz.
        EXPECT_LE (anl.band_ff (last), c.minHz / c.sampleRate);
        EXPECT_GT (anl.band_ff (last - 1), c.minHz / c.sampleRate);

        for (int b = 1; b <= last; ++b)
            ASSERT_NEAR (anl.band_ff (b - 1) / anl.band_ff (b), spacing, 1e-9) << "band " << b;

        // The reference frequency is a band centre (or would be, were the grid extended).
        const auto position = std::log2 (anl.band_ff (0) * c.sampleRate / c.refHz) * c.bandsPerOctave;
        // The distance from band 0 to the reference, counted in bands, must be whole; it is 623 in
        // the first case.
        EXPECT_NEAR (position, std::round (position), 1e-6);

        for (int b = 0; b < anl.bands_end(); ++b)
            ASSERT_GT (anl.band_step (b), 0) << "band " << b;
    }
}

TEST (GaborAnalyzer, RefusesParametersItDoesNotTake)
{
    struct Case { const char* what; parameters params; };
    // Building the parameters must not throw, as it happens outside the expectation below; the
    // refusal comes from the analyzer's constructor.
    const Case cases[] = {
        { "no bands per octave",      parameters (log_fq_scale (0, 0.001, 0.01)) },
        { "bands wider than octaves", parameters (log_fq_scale (3, 0.001, 0.01)) },
        { "minimum at zero",          parameters (log_fq_scale (12, 0.0, 0.01)) },
        { "minimum above the top",    parameters (log_fq_scale (12, 0.6, 0.01)) },
        { "no reference",             parameters (log_fq_scale (12, 0.001, 0.0)) },
        { "no overlap",               parameters (log_fq_scale (12, 0.001, 0.01), 0.0) },
        { "no error allowed",         parameters (log_fq_scale (12, 0.001, 0.01), 0.7, 0.0) },
        { "a minimum not a number",   parameters (log_fq_scale (12, std::nan (""), 0.01)) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_THROW (analyzer { c.params }, std::invalid_argument);
    }
}

TEST (GaborAnalyzer, SinesAtBandCentresPeakInTheirBandsEquallyHighAndStandApartFromTheNextSemitone)
{
    // Fourteen bands from 30 Hz to 4 kHz, about six semitones apart, in one 30-second signal:
    // long enough for the lowest band's response (seconds) to settle in the middle.
    const auto& anl = layerAnalyzer();
    std::vector<int> sineBands;

    for (int i = 0; i < 14; ++i)
        sineBands.push_back (1041 - (int) std::lround (i * (1041.0 - 280.0) / 13.0));

    ASSERT_NEAR (anl.band_ff (sineBands.front()) * rate, 30.0, 0.2);
    ASSERT_NEAR (anl.band_ff (sineBands.back()) * rate, 4000.0, 30.0);

    std::vector<float> signal ((size_t) (30.0 * rate), 0.0f);

    for (auto band : sineBands)
    {
        // A turning phasor: far cheaper than a sine per sample, and exact enough over 30 s.
        const auto step = std::polar (1.0, 2.0 * 3.141592653589793 * anl.band_ff (band));
        // The amplitude is 0.05. Using the band number as the starting phase keeps the sines from
        // all beginning at the same point.
        auto phasor = std::polar (0.05, (double) band);

        for (auto& v : signal)
        {
            v += (float) phasor.imag();
            phasor *= step;
        }
    }

    const auto grid = renderAtTheEnd (signal);
    // Column 1406 of 2812, as far as possible from the onset and the end, where the slow low bands
    // are still settling.
    const auto middle = grid.columns / 2;
    float lowest = 1.0f, highest = 0.0f;

    for (auto band : sineBands)
    {
        SCOPED_TRACE ("band " + std::to_string (band) + " at " + std::to_string (anl.band_ff (band) * rate) + " Hz");
        const auto level = grid.at (band, middle);

        // The nearest other sine is about 58 bands away, so within 20 bands this one alone should
        // shape the response. The range is cut at the grid's edges: around band 280 it starts at
        // 268, not 260.
        for (int other = std::max (firstBand, band - 20); other <= std::min (endBand - 1, band + 20); ++other)
            ASSERT_TRUE (other == band || grid.at (other, middle) < level) << "band " << other;

        // 108 bands per octave over 12 semitones makes 9 bands to a semitone.
        for (auto other : { band - 9, band + 9 })
        {
            if (other >= firstBand && other < endBand)
            {
                ASSERT_LT (decibels (grid.at (other, middle) / level), -40.0) << "a semitone away: band " << other;
            }
        }

        lowest = std::min (lowest, level);
        highest = std::max (highest, level);
    }

    // A real sine is two turning phasors of half its amplitude, and a band picks up one of them:
    // 0.05 / 2 = 0.025.
    EXPECT_NEAR (highest, 0.025f, 0.025f * 0.01f) << "amplitude / 2";
    EXPECT_LT (decibels (highest / lowest), 1.0);
}

TEST (GaborAnalyzer, AClickPeaksAtItsColumnInEveryBandAndSmearsLessInHighBandsThanInLowOnes)
{
    std::vector<float> signal ((size_t) (20.0 * rate), 0.0f);
    // Sample 481234 lies at 939.91 columns, between two of them, so the peak is expected at 940
    // with one column to spare either way.
    const int64_t clickAt = (int64_t) (10.0 * rate) + 1234;
    signal[(size_t) clickAt] = 1.0f;

    const auto grid = renderStreaming (signal, 1 << 16);
    const auto expected = (int64_t) std::llround ((double) clickAt / 512.0);

    for (int band = firstBand; band < endBand; ++band)
        ASSERT_NEAR ((double) grid.peakColumn (band), (double) expected, 1.0) << "band " << band;

    // A 4.3 kHz band resolves a few milliseconds; a 27 Hz band spreads over seconds.
    EXPECT_LE (grid.width (firstBand), 3);
    EXPECT_GE (grid.width (endBand - 1), 100);

    // Compares bands 100 apart, from 268 against 368 up to 868 against 968, as neighbouring bands
    // may well have equal widths.
    for (int band = firstBand; band + 100 < endBand; band += 100)
        EXPECT_LT (grid.width (band), grid.width (band + 100)) << "band " << band;
}

TEST (GaborAnalyzer, SilenceGivesZeros)
{
    const std::vector<float> signal ((size_t) (3.0 * rate), 0.0f);
    const auto grid = renderStreaming (signal, 4096);

    // Exact zeros also prove that every cell was rendered, since the grid starts out filled with
    // -1.
    for (auto v : grid.values)
        ASSERT_EQ (v, 0.0f);
}

TEST (GaborAnalyzer, HowTheSignalIsFedAndWhenItIsRenderedDoNotChangeTheNumbers)
{
    std::vector<float> signal ((size_t) (1.5 * rate));
    uint32_t seed = 12345;

    for (auto& v : signal)
    {
        // Repeatable noise: the unsigned product wraps by definition, the top 24 bits fit a float
        // exactly, and the scaling brings them into -0.5 up to just below 0.5.
        seed = seed * 1664525u + 1013904223u;
        v = ((float) (seed >> 8) / 8388608.0f - 1.0f) * 0.5f;
    }

    const auto reference = renderAtTheEnd (signal);

    // Pieces much shorter than a column, pieces that don't line up with columns (4099 = 8 * 512 +
    // 3), and one piece larger than the whole signal of 72000 samples.
    for (const int64_t chunk : { (int64_t) 13, (int64_t) 4099, (int64_t) 1 << 20 })
    {
        SCOPED_TRACE ("pieces of " + std::to_string (chunk));
        const auto streamed = renderStreaming (signal, chunk);
        ASSERT_EQ (streamed.values.size(), reference.values.size());
        // Exact equality is intended: even a difference in rounding would mean that the feeding
        // order affects the result.
        EXPECT_TRUE (streamed.values == reference.values);
    }
}

TEST (GaborAnalyzer, FinishingWithoutSamplesGivesNoColumns)
{
    const auto& anl = layerAnalyzer();
    coefs c (anl, firstBand, endBand);
    anl.finish (c);

    EXPECT_TRUE (c.is_finished());
    EXPECT_EQ (c.get_position(), 0);
    EXPECT_EQ (c.columns_ready (firstBand, timeScaleLog2), 0);
    EXPECT_EQ (c.columns_ready (endBand - 1, timeScaleLog2), 0);
}
