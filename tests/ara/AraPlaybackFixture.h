#pragma once

#include "ara/ZanticAraAudioSource.h"
#include "ara/ZanticDocumentController.h"
#include "support/ara/SimulatedAraHost.h"
#include "playback/PlaybackCacheLease.h"

#include "common/AsyncWait.h"

#include <cmath>
#include <set>

namespace zantic::test
{
/** A signal with no two equal neighbourhoods: a sweep plus a per-channel offset and a little
    hash noise, so that a misplaced or stale sample shows. */
inline ara::testing::SimulatedAudioAccess::Samples sweepSamples (int channels, int length, float seed = 0.0f)
{
    ara::testing::SimulatedAudioAccess::Samples samples ((size_t) channels, std::vector<float> ((size_t) length));

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
        {
            const auto hash = (float) (((unsigned) i * 2654435761u + (unsigned) c * 97u) >> 20) / 4096.0f;
            samples[(size_t) c][(size_t) i] = 0.5f * std::sin (0.001f * (float) i + 0.00000002f * (float) i * (float) i + seed)
                                              + 0.1f * (float) c + 0.05f * hash;
        }

    return samples;
}

/** The plug-in's controller in a simulated host with two audio sources (stereo 48 kHz of 10 s,
    mono 44.1 kHz of 6 s) and three playback regions, all made in one edit cycle. */
struct AraPlaybackDocument
{
    ara::testing::SimulatedAraHost host { { true, true, true, true, createARAFactory() } };
    juce::ARAMusicalContext* context = host.addMusicalContext ("song", { { 0.0, 0.0 }, { 2.0, 4.0 } });
    juce::ARARegionSequence* track = host.addRegionSequence ("drums", context);

    ara::testing::SimulatedAudioAccess::Samples stereoSamples = sweepSamples (2, 480000);
    ara::testing::SimulatedAudioAccess::Samples monoSamples = sweepSamples (1, 264600, 1.0f);

    ZanticAraAudioSource* stereo = nullptr;
    ZanticAraAudioSource* mono = nullptr;
    juce::ARAPlaybackRegion* first = nullptr;    // stereo, song 0 s, source 0.5 s, 1 s long
    juce::ARAPlaybackRegion* second = nullptr;   // stereo, song 3 s, source 5 s, 1 s long
    juce::ARAPlaybackRegion* third = nullptr;    // mono, song 1 s, source 2 s, 2 s long

    AraPlaybackDocument()
    {
        host.edit ([this]
        {
            stereo = static_cast<ZanticAraAudioSource*> (host.addAudioSource ("stereo", 48000.0, stereoSamples));
            mono = static_cast<ZanticAraAudioSource*> (host.addAudioSource ("mono", 44100.0, monoSamples));
            auto* stereoTake = host.addAudioModification (stereo, "S");
            auto* monoTake = host.addAudioModification (mono, "M");
            first = host.addPlaybackRegion (stereoTake, track, { 0.0, 1.0, 0.5 });
            second = host.addPlaybackRegion (stereoTake, track, { 3.0, 1.0, 5.0 });
            third = host.addPlaybackRegion (monoTake, track, { 1.0, 2.0, 2.0 });
        });
    }

    static bool waitForPreparation (ZanticAraAudioSource* source, int timeoutMs = 10000)
    {
        return waitUntil ([source] { return ! source->getPreparationClient().isPending() && ! source->getPreparationClient().isRunning(); },
                          timeoutMs);
    }

    bool waitForAll()   { return waitForPreparation (stereo) && waitForPreparation (mono); }

    static std::set<juce::int64> readyBlocks (ZanticAraAudioSource* source)
    {
        const PlaybackCacheLease lease (source->getPlaybackCache());
        std::set<juce::int64> ready;

        for (size_t i = 0; i < lease.snapshot->table.size(); ++i)
            if (lease.snapshot->table[i].block != nullptr
                && lease.snapshot->table[i].readyRevision == source->getPlaybackCache().contentRevision.load())
                ready.insert (lease.snapshot->firstBlock + (juce::int64) i);

        return ready;
    }
};
} // namespace zantic::test
