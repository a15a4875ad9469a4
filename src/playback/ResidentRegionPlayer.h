#pragma once

#include "playback/CachedPlaybackReader.h"
#include "playback/SpeexResamplingSource.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

/** Plays the cached host audio of one ARA playback region at the output rate.

    Its output depends only on the position, never on what it played before: a seek derives the
    resampler's phase and history from the absolute position, so a region sounds the same
    started anywhere. In realtime it hides an incomplete or changing cache: a 3 ms fade around
    missing blocks and a 3 ms crossfade where a block's content was replaced. Offline (strict
    reader) it smooths nothing and reports missing audio instead.

    Made, prepared and destroyed while nothing renders; seekTo and render on the rendering
    thread, which they never block and where they allocate nothing.
*/
class ResidentRegionPlayer
{
public:
    /** For a source of the given format, read from its playback cache. */
    ResidentRegionPlayer (PlaybackCache& cache, double sourceRate, int sourceChannels, juce::int64 sourceLength,
                          double outputRate, int maximumBlock);
    ~ResidentRegionPlayer();

    void prepare (int maximumBlock, double outputRate);

    /** Positions the next render: songPosition in output samples, offset from song to source
        time in output samples, sourcePosition the source sample at the same rate. Takes the
        cache's latest snapshot for that render. */
    void seekTo (juce::int64 sourcePosition, juce::int64 songPosition, juce::int64 offset) noexcept;
    /** False when a read met missing audio. Lets go of the snapshot. */
    bool render (const juce::AudioSourceChannelInfo&) noexcept;

    /** The source samples [start, end) that the next seekTo and render of count samples read,
        filter history included, so that an offline render can wait for exactly them. */
    juce::Range<juce::int64> computeSourceRange (juce::int64 sourcePosition, juce::int64 songPosition, juce::int64 offset,
                                                 int count) const;
    /** Where a region cut from this player's region continues it: after a seekTo that
        continues the predecessor's position, takes over its fades, crossfade and last output
        so that the cut is inaudible. Nothing when the two are not at the same place. */
    void takeOverSmoothingFrom (const ResidentRegionPlayer& predecessor) noexcept;

    /** The resampler's history reads. */
    bool readChannel (int sourceChannel, float* destination, juce::int64 sourcePosition, int count) noexcept;

    zantic::ara::CachedPlaybackReader& getReader() noexcept   { return *reader; }
    bool isResampled() const noexcept                          { return resampler != nullptr; }
    int getLatency() const noexcept                            { return latency; }
    int getFadeLength() const noexcept                         { return fadeLength; }
    double getAvailabilityGain() const noexcept                { return availabilityGain; }

    juce::int64 lastRenderedBlock = 0;   // the renderer's block counter at the last render

private:
    std::unique_ptr<juce::AudioFormatReaderSource> readerSource;
    std::unique_ptr<SpeexResamplingSource> resampler;
    zantic::ara::CachedPlaybackReader* reader;   // owned by readerSource

    juce::int64 expectedSongPosition = 0;
    juce::int64 lastOffset = 0;
    double outputRate = 0.0;
    std::vector<juce::int64> previousBlockIds, currentBlockIds;   // content revisions; 0: no block
    std::vector<int> crossfadePositions;
    std::vector<float> lastOutput, heldOutput;
    juce::int64 previousFirstBlock = 0;
    juce::int64 previousLeaseSequence = 0;
    int previousBlockCount = 0;
    int latency = 0;
    int crossfadeCounter = -1;
    bool renderedBefore = false;
    double availabilityGain = 1.0;
    int fadeLength = 16;
    bool sameRate = false;
    bool positioned = false;
    bool gainInitialised = false;

    void resetSmoothing() noexcept;
    void applyAvailabilityGain (const juce::AudioSourceChannelInfo&, double sourcePosition) noexcept;
    void applyBlockChangeCrossfades (const juce::AudioSourceChannelInfo&, double sourcePosition) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResidentRegionPlayer)
};
