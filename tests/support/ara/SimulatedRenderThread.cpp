/*
 * Drives an audio processor block by block from a thread of its own. Callers queue spans; the
 * thread takes one at a time, renders it without holding the lock, then appends its output and
 * block sizes together. One mutex guards queue, busy flag and results, and one condition variable
 * signals both new and finished work. Wait until idle before taking the results, so that both
 * lists cover the same spans.
 */
#include "support/ara/SimulatedRenderThread.h"

#include <chrono>

namespace zantic::ara::testing
{
class SimulatedRenderThread::PlayHead  : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override   { return position; }

    PositionInfo position;   // set by the render thread before each block
};

SimulatedRenderThread::SimulatedRenderThread (juce::AudioProcessor& processor, Mode m, double rate, int maximum, juce::uint32 seed)
    : juce::Thread (m == Mode::realtime ? "Simulated host audio" : "Simulated host bounce"),
      instance (processor), mode (m), sampleRate (rate), maximumBlock (maximum),
      playHead (std::make_unique<PlayHead>()), random ((juce::int64) seed)
{
    // All this comes before the thread starts, so no block can reach an unprepared instance.
    instance.setPlayHead (playHead.get());
    instance.setNonRealtime (mode == Mode::offline);
    instance.prepareToPlay (sampleRate, maximumBlock);
    startThread();
}

SimulatedRenderThread::~SimulatedRenderThread()
{
    {
        // The exit flag is raised under the lock so that it cannot slip in between the thread's
        // test of its wait condition and its sleep, where the wake-up would be lost.
        const std::lock_guard<std::mutex> lock (mutex);
        queued.clear();
        signalThreadShouldExit();
    }

    wake.notify_all();
    // Waits without limit. Only after that can the resources be released and the play head, which
    // this object owns, be taken from the instance.
    stopThread (-1);
    instance.releaseResources();
    instance.setPlayHead (nullptr);
}

void SimulatedRenderThread::render (Span span)
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        queued.push_back (span);
    }

    // Callers waiting for idle sleep on the same variable, so waking just one thread might miss
    // the render thread.
    wake.notify_all();
}

bool SimulatedRenderThread::renderAndWait (Span span, int timeoutMs)
{
    render (span);
    return waitUntilIdle (timeoutMs);
}

bool SimulatedRenderThread::waitUntilIdle (int timeoutMs)
{
    std::unique_lock<std::mutex> lock (mutex);
    return wake.wait_for (lock, std::chrono::milliseconds (timeoutMs), [this] { return queued.empty() && ! busy; });
}

std::vector<juce::AudioBuffer<float>> SimulatedRenderThread::takeOutputs()
{
    const std::lock_guard<std::mutex> lock (mutex);
    return std::exchange (outputs, {});
}

std::vector<std::vector<int>> SimulatedRenderThread::takeBlockSizes()
{
    const std::lock_guard<std::mutex> lock (mutex);
    return std::exchange (blockSizes, {});
}

void SimulatedRenderThread::run()
{
    for (;;)
    {
        Span span;

        {
            std::unique_lock<std::mutex> lock (mutex);
            wake.wait (lock, [this] { return threadShouldExit() || ! queued.empty(); });

            if (threadShouldExit())
                return;

            span = queued.front();
            queued.pop_front();
            // Set under the same lock as the pop; otherwise a waiter could see an empty queue and
            // no work while this span is about to render.
            busy = true;
        }

        std::vector<int> sizes;
        auto output = renderSpan (span, sizes);

        {
            const std::lock_guard<std::mutex> lock (mutex);
            outputs.push_back (std::move (output));
            blockSizes.push_back (std::move (sizes));
            busy = false;
        }

        wake.notify_all();
    }
}

juce::AudioBuffer<float> SimulatedRenderThread::renderSpan (const Span& span, std::vector<int>& sizes)
{
    // Input and output share one buffer: 1 input and 2 outputs need 2 channels.
    const auto channels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> output (instance.getTotalNumOutputChannels(), (int) span.length);
    output.clear();
    juce::AudioBuffer<float> block (channels, juce::jmax (maximumBlock, span.maximumBlock));
    juce::MidiBuffer midi;

    for (juce::int64 done = 0; done < span.length && ! threadShouldExit();)
    {
        // With bounds 64 and 256, nextInt (193) gives 0 to 192, so 64 to 256 samples are wanted.
        // The last block is cut to what is left and may fall below the minimum.
        const auto wanted = span.minimumBlock + random.nextInt (juce::jmax (1, span.maximumBlock - span.minimumBlock + 1));
        const auto n = (int) juce::jmin ((juce::int64) wanted, span.length - done);

        playHead->position = {};
        playHead->position.setIsPlaying (span.playing);
        playHead->position.setTimeInSamples (span.songStart + done);
        playHead->position.setTimeInSeconds ((double) (span.songStart + done) / sampleRate);

        // The host hands the plug-in its input in the buffer: a signal that must not come out.
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), channels, n);

        // Filled anew for each block, since the instance may have written its last output into the
        // same memory.
        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::fill (view.getWritePointer (ch), 0.25f, n);

        instance.processBlock (view, midi);

        for (int ch = 0; ch < output.getNumChannels(); ++ch)
            output.copyFrom (ch, (int) done, view, ch, 0, n);

        sizes.push_back (n);
        done += n;
        ++blocksRendered;

        if (mode == Mode::realtime && span.pauseMsPerBlock > 0)
            juce::Thread::sleep (span.pauseMsPerBlock);
    }

    return output;
}
} // namespace zantic::ara::testing
