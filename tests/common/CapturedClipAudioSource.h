#pragma once

#include "common/ScriptedAudioSource.h"

#include <juce_audio_formats/juce_audio_formats.h>

class NonAraGlobalState;

namespace zantic::test
{
/** A captured clip of a real non-ARA document state served as a host audio source: its WAV
    file in the capture folder, read through the state's audio formats, with the host's
    notifications scripted as ScriptedAudioSource does. The state must outlive it. */
class CapturedClipAudioSource  : public ScriptedAudioSource
{
public:
    /** The clip must exist on the track and its file be readable. */
    CapturedClipAudioSource (NonAraGlobalState& state, const juce::String& trackKey, const juce::String& clipName);

    const juce::File& getFile() const noexcept   { return file; }

protected:
    bool readFromStore (juce::int64 start, juce::int64 num, float* const* destinations) override;

private:
    static Properties readProperties (NonAraGlobalState&, const juce::File&);

    NonAraGlobalState& state;
    juce::File file;
    const int numChannels;   // the file's; properties may change on the message thread
    std::mutex mutex;
    std::unique_ptr<juce::AudioFormatReader> reader;
};
} // namespace zantic::test
