#pragma once

#include "model/AudioSourceInterface.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <mutex>

namespace zantic::test
{
/** A host audio source that calls its listeners the way an ARA host does: property changes,
    content changes with their scope flags, sample access switched off and on, undo deactivation
    and destruction, each with its will/did pair in the host's order.

    It counts breaches of the host's rules by the plug-in (a read while sample access is off, a
    reader left open when access ends or the source goes) and fails reads on demand. Subclasses
    deliver the samples. Host actions on the message thread; readers from any one thread.
*/
class ScriptedAudioSource  : public AudioSourceInterface
{
public:
    explicit ScriptedAudioSource (Properties initialProperties);
    ~ScriptedAudioSource() override;

    //==============================================================================
    juce::String getName() const override               { return properties.name; }
    double getSampleRate() const override               { return properties.sampleRate; }
    int getChannelCount() const override                { return properties.channelCount; }
    juce::int64 getSampleCount() const override         { return properties.sampleCount; }
    bool isSampleAccessEnabled() const override         { return accessEnabled.load(); }
    bool isDeactivatedForUndoHistory() const override   { return deactivated; }
    std::unique_ptr<Reader> createReader() override;

    //==============================================================================
    // What the host does.
    void updateProperties (const Properties& newProperties);
    void changeContent (int scopeFlags);
    void enableSampleAccess (bool enable);
    void deactivateForUndoHistory (bool deactivate);
    /** Sends willDestroy; the object itself stays until the test deletes it. */
    void destroy();

    //==============================================================================
    std::atomic<bool> failReads { false };
    /** Reads starting at or after this sample fail; -1 for none. */
    std::atomic<juce::int64> failReadsFrom { -1 };

    int getNumReadersCreated() const noexcept   { return readersCreated.load(); }
    int getNumOpenReaders() const noexcept      { return openReaders.load(); }
    int getNumReads() const noexcept            { return reads.load(); }
    /** Reads while access was off, and readers still open when access ended or the source went. */
    int getNumContractBreaches() const noexcept { return breaches.load(); }

protected:
    /** Fills the destinations from the subclass's samples; any thread. */
    virtual bool readFromStore (juce::int64 start, juce::int64 num, float* const* destinations) = 0;

    Properties properties;

private:
    class CountingReader;

    std::atomic<bool> accessEnabled { true };
    bool deactivated = false;
    std::atomic<int> readersCreated { 0 }, openReaders { 0 }, reads { 0 }, breaches { 0 };
};

//==============================================================================
/** A scripted source serving samples held in memory; a test may replace them (then send a
    content change). */
class SimulatedAudioSource  : public ScriptedAudioSource
{
public:
    SimulatedAudioSource (juce::String name, juce::AudioBuffer<float> samples, double sampleRate);

    /** Keeps the format; a host would then send a content change. */
    void replaceSamples (juce::AudioBuffer<float> newSamples);

protected:
    bool readFromStore (juce::int64 start, juce::int64 num, float* const* destinations) override;

private:
    std::mutex mutex;
    juce::AudioBuffer<float> samples;
};
} // namespace zantic::test
