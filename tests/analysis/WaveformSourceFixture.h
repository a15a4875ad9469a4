#pragma once

#include "analysis/EvictionRegistry.h"
#include "analysis/WaveformSource.h"
#include "common/MemoryAudioReader.h"

#include <gtest/gtest.h>

/** Sources on a stopped worker with a stepped clock: the test runs every slice itself. */
struct WaveformSourceTest  : ::testing::Test
{
    using Source = zantic::waveform::Source;
    static constexpr double rate = 48000.0;

    double nowMs = 1000.0;
    std::shared_ptr<zantic::waveform::Worker> worker = std::make_shared<zantic::waveform::Worker> (false);

    std::shared_ptr<Source> makeSource()
    {
        return std::make_shared<Source> (worker, true, [this] { return nowMs; });
    }

    /** A source reading the samples, with one viewer (so active); reader set to the reader. */
    std::shared_ptr<Source> makeViewedSource (juce::AudioBuffer<float> samples, zantic::test::MemoryAudioReader** readerOut = nullptr)
    {
        auto source = makeSource();
        auto reader = std::make_unique<zantic::test::MemoryAudioReader> (std::move (samples), rate);

        if (readerOut != nullptr)
            *readerOut = reader.get();

        source->attachReader (std::move (reader));
        source->setViewerState (1, std::nullopt);
        return source;
    }

    /** Runs slices at the current time until the source asks to wait; returns that wait. */
    static int runUntilIdle (Source& source, int maxSlices = 100000)
    {
        for (int i = 0; i < maxSlices; ++i)
            if (const auto wait = source.useTimeSlice(); wait != 1)
                return wait;

        ADD_FAILURE() << "source never idled";
        return 0;
    }

    /** Runs exactly n slices. */
    static void runSlices (Source& source, int n)
    {
        for (int i = 0; i < n; ++i)
            source.useTimeSlice();
    }

    static double seconds (juce::int64 samples)   { return (double) samples / rate; }

    /** Takes all but roomBytes of a budget for the rest of the test. */
    struct Filler
    {
        Filler (zantic::waveform::MemoryBudget& budget, juce::int64 roomBytes)
            : reservation (budget)
        {
            EXPECT_TRUE (reservation.resize (budget.getLimit() - budget.getUsed() - roomBytes));
        }

        zantic::waveform::MemoryBudget::Reservation reservation;
    };
};
