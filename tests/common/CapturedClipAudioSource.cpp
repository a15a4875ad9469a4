/*
 * Serves a captured clip's audio file as a scripted audio source. Construction opens the file
 * briefly to read its properties; samples come later through a second reader that readFromStore()
 * opens and keeps.
 */
#include "common/CapturedClipAudioSource.h"

#include "analysis/CaptureClipFile.h"
#include "core/NonAraGlobalState.h"

namespace zantic::test
{
namespace
{
    juce::File clipFile (NonAraGlobalState& state, const juce::String& trackKey, const juce::String& clipName)
    {
        const auto clip = state.findCapturedClip (trackKey, clipName);
        jassert (clip != nullptr);
        return CaptureClipFile::resolve (state.settings.GetCaptureFolder(), clip != nullptr ? clip->name : juce::String());
    }
}

// The base class needs the properties before `file` exists, so the path is worked out twice.
// numChannels is copied from the base, which is already built by then.
CapturedClipAudioSource::CapturedClipAudioSource (NonAraGlobalState& stateToUse, const juce::String& trackKey,
                                                  const juce::String& clipName)
    : ScriptedAudioSource (readProperties (stateToUse, clipFile (stateToUse, trackKey, clipName))),
      state (stateToUse),
      file (clipFile (stateToUse, trackKey, clipName)),
      numChannels (properties.channelCount)
{
}

ScriptedAudioSource::Properties CapturedClipAudioSource::readProperties (NonAraGlobalState& state, const juce::File& f)
{
    std::unique_ptr<juce::AudioFormatReader> r (state.formatManager.createReaderFor (f));
    jassert (r != nullptr);

    if (r == nullptr)
        return { f.getFileName() };

    return { f.getFileName(), r->sampleRate, (int) r->numChannels, r->lengthInSamples };
}

bool CapturedClipAudioSource::readFromStore (juce::int64 start, juce::int64 num, float* const* destinations)
{
    // Covers both the opening and the reading, since all calls share one reader.
    const std::lock_guard<std::mutex> lock (mutex);

    // Opened on first use, on the reading thread, as a host opens its file.
    if (reader == nullptr)
        reader.reset (state.formatManager.createReaderFor (file));

    // If the file cannot be opened the read fails, and the next call tries to open it again.
    return reader != nullptr && reader->read (destinations, numChannels, start, (int) num);
}
} // namespace zantic::test
