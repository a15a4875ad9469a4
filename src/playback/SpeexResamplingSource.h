#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>
#include <vector>

struct SpeexResamplerState_;

/** Pulls audio from another source at the input rate and delivers it at the output rate
    through speexdsp's resampler, with exact positioning from absolute output positions.

    The library's public interface does not expose a channel's position, fractional phase or
    filter history, so this class keeps a mirror of them (the library advances them by fixed
    rules from the counts every call reports) and, to set them, rebuilds the library's state:
    it resets it and runs a short warm-up through the ordinary process call whose length is
    chosen so that the state ends exactly at the wanted position, phase and history.

    Audio thread for getNextAudioBlock, seeks and priming; allocation happens only in the
    constructor, prepareToPlay and when a block is longer than announced.
*/
class SpeexResamplingSource  : public juce::AudioSource
{
public:
    /** @param input  not owned unless deleteInputWhenDeleted */
    SpeexResamplingSource (juce::AudioSource* input, bool deleteInputWhenDeleted, int numChannels,
                           double inputRate, double outputRate, int quality);
    ~SpeexResamplingSource() override;

    //==============================================================================
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    /** Releases the input and the resampler state; only destruction may follow. */
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo&) override;

    //==============================================================================
    /** Clears position, phase, history and buffered input; output then starts with the
        filter's delay of half its length in input samples. */
    void resetResampler();

    struct InputPosition
    {
        juce::int64 position = 0;   // input sample, with the filter delay added
        juce::int64 phase = 0;      // fractional phase, 0 .. den - 1
    };

    /** Where output sample P of a run aligned to the input's start is produced. */
    InputPosition mapOutputToInput (juce::int64 outputPosition) const noexcept;

    /** Resets and sets the phase for output position P; returns the input position from
        which the caller must read next. */
    juce::int64 seekToOutputPosition (juce::int64 outputPosition);

    /** Buffered input plus filter length - 1; 0 without a resampler state. */
    int getInputLatency() const noexcept;

    /** The input samples [first, end) that producing outputCount samples will read,
        including the filter history. With a seek target, as if seekToOutputPosition (target)
        came first. */
    juce::Range<juce::int64> computeSourceRange (juce::int64 readPosition, int outputCount,
                                                 std::optional<juce::int64> seekTarget = {}) const;

    /** Refills the filter history and the buffered input from a reader offering
        bool readChannel (int channel, float* destination, int64 position, int count), so
        that the resampler goes on as if it had played the source up to inputPosition.
        Returns false without a state or when a read fails. */
    template <typename ChannelReader>
    bool primeHistory (juce::int64 inputPosition, ChannelReader& reader)
    {
        return primeHistoryWith (inputPosition, &reader, [] (void* r, int channel, float* destination, juce::int64 position, int count)
        {
            return static_cast<ChannelReader*> (r)->readChannel (channel, destination, position, count);
        });
    }

    //==============================================================================
    bool hasState() const noexcept                       { return state != nullptr; }
    juce::uint32 getRatioNumerator() const noexcept      { return num; }
    juce::uint32 getRatioDenominator() const noexcept    { return den; }
    int getFilterLength() const noexcept                 { return filterLength; }
    int getBufferedInputCount() const noexcept           { return buffered; }
    juce::int64 getIntegerPosition() const noexcept      { return integerPosition; }
    juce::int64 getPhase() const noexcept                { return phase; }

private:
    using ReadChannelFunction = bool (*) (void* reader, int channel, float* destination, juce::int64 position, int count);

    juce::AudioBuffer<float> inputBuffer;
    SpeexResamplerState_* state = nullptr;
    juce::AudioSource* input;   // owned when deleteInputWhenDeleted
    double ratio;
    int numChannels;
    bool deleteInputWhenDeleted;
    int readOffset = 0;
    int buffered = 0;

    juce::uint32 num = 1, den = 1;      // reduced input/output rate ratio
    juce::int64 numInverse = 0;         // num^-1 modulo den
    int filterLength = 0;
    juce::int64 integerPosition = 0;    // the library's position relative to the next unconsumed input
    juce::int64 phase = 0;

    juce::AudioBuffer<float> history;            // what the library holds as filter history, per channel
    bool historyKnown = true;                    // false once a block processed fewer channels than the state has
    juce::AudioBuffer<float> candidateHistory;
    std::vector<float> warmUpInput, discardedOutput;

    bool primeHistoryWith (juce::int64 inputPosition, void* reader, ReadChannelFunction);
    bool rebuildState (juce::int64 targetIntegerPosition, juce::int64 targetPhase, const juce::AudioBuffer<float>* targetHistory);
    void resetState (bool clearHistoryOfEveryChannel);
    void advanceMirror (juce::uint32 consumed, juce::uint32 produced) noexcept;
    void rememberConsumed (int consumed, int channelsProcessed) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpeexResamplingSource)
};
