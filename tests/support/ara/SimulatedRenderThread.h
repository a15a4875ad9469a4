#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

namespace zantic::ara::testing
{
/** The host's audio thread (realtime) or bounce thread (offline) for one plug-in instance.

    It prepares the instance on the caller's thread, as a host does before it starts the
    transport, then renders spans of the song on its own thread in blocks of random sizes
    (seeded, between the given bounds) with a play head that reports the block's song position
    in samples and whether the transport plays. The message thread meanwhile goes on editing
    the document, switching sample access and so on. What the instance wrote is appended to one
    output per span.

    Spans are queued and rendered in order; waitUntilIdle waits for all of them. Destroying it
    stops the thread after the running block and releases the instance's resources.
*/
class SimulatedRenderThread  : private juce::Thread
{
public:
    enum class Mode { realtime, offline };

    SimulatedRenderThread (juce::AudioProcessor& instance, Mode mode, double sampleRate, int maximumBlock, juce::uint32 seed = 1);
    ~SimulatedRenderThread() override;

    struct Span
    {
        juce::int64 songStart = 0;
        juce::int64 length = 0;
        bool playing = true;
        int minimumBlock = 1;
        int maximumBlock = 512;
        /** Realtime: sleep this long after each block, so that the message thread gets between them. */
        int pauseMsPerBlock = 0;
    };

    /** Queues the span; returns at once. */
    void render (Span);
    /** Renders the span and waits for it; false when it did not end in the time. */
    bool renderAndWait (Span, int timeoutMs = 60000);
    bool waitUntilIdle (int timeoutMs = 60000);

    /** The output of each finished span, in order: numChannels x the span's length. */
    std::vector<juce::AudioBuffer<float>> takeOutputs();
    /** The sizes of the blocks of each finished span, in order: what a renderer of its own
        must be given to render the same as the instance. */
    std::vector<std::vector<int>> takeBlockSizes();
    int getBlocksRendered() const noexcept   { return blocksRendered.load(); }
    double getSampleRate() const noexcept    { return sampleRate; }

private:
    class PlayHead;

    juce::AudioProcessor& instance;
    const Mode mode;
    const double sampleRate;
    const int maximumBlock;
    std::unique_ptr<PlayHead> playHead;
    juce::Random random;

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Span> queued;
    bool busy = false;
    std::vector<juce::AudioBuffer<float>> outputs;
    std::vector<std::vector<int>> blockSizes;
    std::atomic<int> blocksRendered { 0 };

    void run() override;
    juce::AudioBuffer<float> renderSpan (const Span&, std::vector<int>& sizes);

    JUCE_DECLARE_NON_COPYABLE (SimulatedRenderThread)
};
} // namespace zantic::ara::testing
