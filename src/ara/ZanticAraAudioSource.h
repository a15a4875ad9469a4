#pragma once

#include "ara/AraAudioReader.h"
#include "model/AudioSourceInterface.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include "playback/PlaybackCache.h"
#include "playback/PreparationClient.h"

#include <memory>

/** The plug-in's audio source, with its two host readers: one for the analysis, one for the
    preparation of playback. Each reader is used by one thread at a time (the analysis task,
    a preparation worker); both are made and destroyed on the message thread, while sample
    access is enabled, and destroyed before it ends. asInterface() shows the source to the
    waveform caches and views, with readers of their own.

    It keeps the playback cache of the audio its regions use, which the process's preparation
    workers fill in the background and the renderers read without locks.

    Made by the document controller, owned by the document.
*/
class ZanticAraAudioSource  : public juce::ARAAudioSource
{
public:
    ZanticAraAudioSource (juce::ARADocument* document, ARA::ARAAudioSourceHostRef hostRef);
    ~ZanticAraAudioSource() override;

    //==============================================================================
    /** With sample access enabled and the source not deactivated for undo, makes whichever of
        the two readers is missing (32-bit float). Message thread. */
    void createHostReaders();
    /** Destroys the analysis reader, then the playback reader; their users must have stopped
        (stopPlaybackPreparation stops the workers first). Message thread. */
    void destroyHostReaders();

    //==============================================================================
    /** Before sample access goes, the source is deactivated for undo or destroyed: cancels the
        preparation (waiting for a running host read), then destroys the host readers. */
    void stopPlaybackPreparation();
    /** The host changed the samples or the format: every prepared block is stale. */
    void invalidatePlaybackContent();
    /** When the source is idle after an edit, or flagged, stages a job for the sample ranges its
        playback regions use; blocks still valid are not read again. Message thread. */
    void stagePlaybackCache();
    /** Hands the staged job to the preparation workers. Message thread. */
    void startPlaybackPreparation();

    /** Every block of [start, end) is ready for the source's current format and content. Any thread. */
    bool isRangePrepared (juce::int64 start, juce::int64 end);
    /** For offline renders: waits while preparation is pending until the range is ready. Gives
        up once no block of this source has been published for stallTimeoutMs (a job that is
        never released or a host read that never returns), then one last check decides. */
    bool waitForPreparedRange (juce::int64 start, juce::int64 end, int stallTimeoutMs = defaultStallTimeoutMs);
    static constexpr int defaultStallTimeoutMs = 10000;

    PlaybackCache& getPlaybackCache() noexcept               { return *playbackCache; }
    PreparationClient& getPreparationClient() noexcept       { return *preparationClient; }

    /** Null when there is none. */
    AraAudioReader* getAnalysisReader() const noexcept   { return analysisReader.get(); }
    AraAudioReader* getPlaybackReader() const noexcept   { return playbackReader.get(); }

    /** The playback cache must be staged again at the next chance (set when the source's
        regions, modifications or samples change). Message thread. */
    bool restageFlag = true;

    AudioSourceInterface& asInterface() noexcept;
    /** The source behind an interface this class made; null for any other. */
    static ZanticAraAudioSource* fromInterface (AudioSourceInterface*) noexcept;

private:
    class HostAudio;
    std::unique_ptr<AraAudioReader> analysisReader, playbackReader;
    std::unique_ptr<PlaybackCache> playbackCache;
    std::unique_ptr<PreparationClient> preparationClient;   // its workers read through playbackReader
    std::unique_ptr<HostAudio> hostAudio;

    JUCE_DECLARE_NON_COPYABLE (ZanticAraAudioSource)
};
