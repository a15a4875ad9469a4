#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include "ara/ZanticAraAudioSource.h"
#include "support/ara/SimulatedAraHost.h"

#include <functional>

namespace zantic::test
{
/** Channels of a ramp: sample i of channel c is c + i / length, so every read is checkable. */
inline ara::testing::SimulatedAudioAccess::Samples rampSamples (int channels, int length)
{
    ara::testing::SimulatedAudioAccess::Samples samples ((size_t) channels, std::vector<float> ((size_t) length));

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            samples[(size_t) c][(size_t) i] = (float) c + (float) i / (float) length;

    return samples;
}

/** Waits until the playback preparation has read the whole source: the preparation reads the
    host's audio too, so only after it does a held read belong to the task a test started. */
inline bool waitForPlaybackPrepared (juce::ARAAudioSource* source)
{
    auto* own = dynamic_cast<ZanticAraAudioSource*> (source);
    return own != nullptr && own->waitForPreparedRange (0, source->getSampleCount());
}

/** The least plug-in instance that a host can bind: audio calls go to the bound roles. */
struct TestInstance  : juce::AudioProcessor,
                       juce::AudioProcessorARAExtension
{
    const juce::String getName() const override                 { return "test instance"; }
    void prepareToPlay (double rate, int block) override        { prepareToPlayForARA (rate, block, 2, getProcessingPrecision()); }
    void releaseResources() override                            { releaseResourcesForARA(); }
    void processBlock (juce::AudioBuffer<float>& b, juce::MidiBuffer&) override
    {
        processBlockForARA (b, juce::AudioProcessor::Realtime::yes, juce::AudioPlayHead::PositionInfo {});
    }

    double getTailLengthSeconds() const override                { double t = 0.0; getTailLengthSecondsForARA (t); return t; }
    bool acceptsMidi() const override                           { return false; }
    bool producesMidi() const override                          { return false; }
    juce::AudioProcessorEditor* createEditor() override         { return nullptr; }
    bool hasEditor() const override                             { return false; }
    int getNumPrograms() override                               { return 1; }
    int getCurrentProgram() override                            { return 0; }
    void setCurrentProgram (int) override                       {}
    const juce::String getProgramName (int) override            { return {}; }
    void changeProgramName (int, const juce::String&) override  {}
    void getStateInformation (juce::MemoryBlock&) override      {}
    void setStateInformation (const void*, int) override        {}

    ~TestInstance() override
    {
        if (onDestroy)
            onDestroy (*this);
    }

    std::function<void (TestInstance&)> onDestroy;
};
} // namespace zantic::test
