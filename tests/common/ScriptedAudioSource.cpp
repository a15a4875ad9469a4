/*
 * Plays the host's side of an audio source under a test's control. Changes to properties, sample
 * access and undo state are made between a will- and a did-notification, and readers count
 * themselves and their reads. Breaches count a read without access, and a reader still open once
 * listeners have been told that access ends or the source will be destroyed. SimulatedAudioSource
 * supplies the samples from memory.
 */
#include "common/ScriptedAudioSource.h"

namespace zantic::test
{
class ScriptedAudioSource::CountingReader  : public AudioSourceInterface::Reader
{
public:
    explicit CountingReader (ScriptedAudioSource& s) : source (s)   { ++source.openReaders; ++source.readersCreated; }
    ~CountingReader() override                                      { --source.openReaders; }

    bool readSamples (juce::int64 start, juce::int64 num, float* const* destinations) override
    {
        // Counted before the checks, so refused and failed reads are included.
        ++source.reads;

        if (! source.accessEnabled.load())
        {
            ++source.breaches;
            return false;
        }

        const auto from = source.failReadsFrom.load();

        // Fails a read that reaches past the limit: with 1000, samples 900..999 can be read and
        // 900..1000 cannot; a negative limit turns this off.
        if (source.failReads.load() || (from >= 0 && start + num > from))
            return false;

        return source.readFromStore (start, num, destinations);
    }

private:
    ScriptedAudioSource& source;
};

ScriptedAudioSource::ScriptedAudioSource (Properties initialProperties)
    : properties (std::move (initialProperties))
{
}

ScriptedAudioSource::~ScriptedAudioSource()
{
    jassert (openReaders.load() == 0);
}

std::unique_ptr<AudioSourceInterface::Reader> ScriptedAudioSource::createReader()
{
    if (! accessEnabled.load())
        return {};

    return std::make_unique<CountingReader> (*this);
}

void ScriptedAudioSource::updateProperties (const Properties& newProperties)
{
    notifyWillUpdateProperties (newProperties);
    // Set between the notifications, so listeners find the old values during the first and the new
    // ones during the second.
    properties = newProperties;
    notifyDidUpdateProperties();
}

void ScriptedAudioSource::changeContent (int scopeFlags)
{
    notifyContentChanged (scopeFlags);
}

void ScriptedAudioSource::enableSampleAccess (bool enable)
{
    notifyWillEnableSamplesAccess (enable);

    // Listeners have had the will-notification by now and must have closed their readers in it.
    if (! enable && openReaders.load() != 0)
        ++breaches;

    // Changed before the did-notification, so a listener can create a reader from within it.
    accessEnabled = enable;
    notifyDidEnableSamplesAccess (enable);
}

void ScriptedAudioSource::deactivateForUndoHistory (bool deactivate)
{
    notifyWillDeactivateForUndoHistory (deactivate);
    deactivated = deactivate;
    notifyDidDeactivateForUndoHistory (deactivate);
}

void ScriptedAudioSource::destroy()
{
    notifyWillDestroy();

    if (openReaders.load() != 0)
        ++breaches;
}

//==============================================================================
SimulatedAudioSource::SimulatedAudioSource (juce::String name, juce::AudioBuffer<float> samplesToServe, double sampleRate)
    : ScriptedAudioSource ({ std::move (name), sampleRate, samplesToServe.getNumChannels(), samplesToServe.getNumSamples() }),
      samples (std::move (samplesToServe))
{
}

// Swaps the samples alone: the properties keep the old length and channel count until
// updateProperties is called, and listeners hear nothing.
void SimulatedAudioSource::replaceSamples (juce::AudioBuffer<float> newSamples)
{
    const std::lock_guard<std::mutex> lock (mutex);
    samples = std::move (newSamples);
}

bool SimulatedAudioSource::readFromStore (juce::int64 start, juce::int64 num, float* const* destinations)
{
    const std::lock_guard<std::mutex> lock (mutex);

    // Needs one destination for each stored channel; positions past the end are filled with zeros.
    for (int c = 0; c < samples.getNumChannels(); ++c)
        for (juce::int64 i = 0; i < num; ++i)
            destinations[c][i] = start + i < samples.getNumSamples() ? samples.getSample (c, (int) (start + i)) : 0.0f;

    return true;
}
} // namespace zantic::test
