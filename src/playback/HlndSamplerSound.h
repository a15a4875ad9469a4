#pragma once

#include "playback/SampleSets.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** One decoded sample and the notes it answers. Immutable once built; shared by every
    synthesiser of the process through the sound cache (getOrLoadSamplerSound).
*/
class HlndSamplerSound  : public juce::SynthesiserSound
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<HlndSamplerSound>;

    /** Keeps at most 10 seconds of the reader's audio, and at most two channels. */
    HlndSamplerSound (const juce::String& name, juce::AudioFormatReader& source, const juce::BigInteger& notes,
                      int rootNote, double attackSeconds, double releaseSeconds);

    bool appliesToNote (int midiNoteNumber) override;
    bool appliesToChannel (int midiChannel) override;

    const juce::String& getName() const noexcept                    { return name; }
    double getSourceSampleRate() const noexcept                     { return sourceSampleRate; }
    int getLength() const noexcept                                  { return length; }
    int getRootNote() const noexcept                                { return rootNote; }
    const juce::ADSR::Parameters& getEnvelopeParameters() const noexcept   { return envelope; }
    /** Length + 4 frames, so that interpolation may read past the end; null for a sound
        that could not be read. */
    const juce::AudioBuffer<float>* getAudioData() const noexcept   { return data.get(); }

private:
    juce::String name;
    double sourceSampleRate = 0.0;
    juce::BigInteger midiNotes;
    int length = 0;
    int rootNote = 0;
    juce::ADSR::Parameters envelope { 0.0f, 0.0f, 1.0f, 0.1f };
    std::shared_ptr<juce::AudioBuffer<float>> data;

    JUCE_DECLARE_NON_COPYABLE (HlndSamplerSound)
};

//==============================================================================
/** The process-wide sound of an entry, decoded on first use. Null when the checked WAV reader
    (CaptureClipFile::openReader) refuses it. Any thread but the audio thread: decoding runs
    under the cache's lock. */
HlndSamplerSound::Ptr getOrLoadSamplerSound (const SampleEntry& entry, juce::AudioFormatManager& formats);

/** Whether the cache holds the entry's sound. */
bool isSamplerSoundCached (const SampleEntry& entry);

/** Frees the cached sounds that no synthesiser holds any more. */
void purgeSamplerSoundCache();
