#pragma once

#include "model/AudioSourceInterface.h"
#include "platform/ara/ARAAudioSource.h"
#include "platform/ara/HostAudioReader.h"

#include <memory>

/** The plug-in's audio source, with its two host readers: one for the analysis, one for the
    preparation of playback. Each reader is used by one thread at a time (the analysis task,
    a preparation worker); both are made and destroyed on the message thread, while sample
    access is enabled, and destroyed before it ends. asInterface() shows the source to the
    waveform caches and views, with readers of their own.

    Made by the document controller, owned by the document.
*/
class ZanticAraAudioSource  : public zantic::ara::ARAAudioSource
{
public:
    ZanticAraAudioSource (zantic::ara::ARADocument* document, zantic::ara::ARAAudioSourceHostRef hostRef);
    ~ZanticAraAudioSource() override;

    //==============================================================================
    /** With sample access enabled and the source not deactivated for undo, makes whichever of
        the two readers is missing (32-bit float). Message thread. */
    void createHostReaders();
    /** Destroys the analysis reader, then the playback reader; their users must have stopped.
        Message thread. */
    void destroyHostReaders();

    /** Null when there is none. */
    zantic::ara::HostAudioReader* getAnalysisReader() const noexcept   { return analysisReader.get(); }
    zantic::ara::HostAudioReader* getPlaybackReader() const noexcept   { return playbackReader.get(); }

    /** The playback cache must be staged again at the next chance (set when the source's
        regions, modifications or samples change). Message thread. */
    bool restageFlag = true;

    AudioSourceInterface& asInterface() noexcept;
    /** The source behind an interface this class made; null for any other. */
    static ZanticAraAudioSource* fromInterface (AudioSourceInterface*) noexcept;

private:
    class HostAudio;
    std::unique_ptr<zantic::ara::HostAudioReader> analysisReader, playbackReader;
    std::unique_ptr<HostAudio> hostAudio;

    JUCE_DECLARE_NON_COPYABLE (ZanticAraAudioSource)
};
