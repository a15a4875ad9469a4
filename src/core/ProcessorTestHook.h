#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

class ZanticPluginProcessor;

/** The live processors of the process, newest last, for the test build of the bundle: its
    exported functions (tools/testhost/bundle) let a test host reach the capture of the newest
    processor, which the host's own copy of the framework cannot see. The shipped bundle
    exports nothing of this. The processor's constructor and destructor keep the list. Any thread.
*/
namespace ProcessorTestHook
{
void processorCreated (ZanticPluginProcessor*);
void processorDestroyed (ZanticPluginProcessor*);

/** The newest live processor, or null; only meaningful on the message thread, where processors
    are made and destroyed. */
ZanticPluginProcessor* newestProcessor();

//==============================================================================
/** Called on the audio thread for each block of every processor, with the block and the
    host's position exactly as the host gave them: before the processor has read its input or
    written its output. It must be real-time safe. A test host's record of what the host did,
    to set against what the processor made of it. */
using BlockObserver = void (*) (const ZanticPluginProcessor&, const juce::AudioBuffer<float>&,
                                const juce::Optional<juce::AudioPlayHead::PositionInfo>&);

/** Null removes it. Any thread; a block already in the old observer may still finish there. */
void setBlockObserver (BlockObserver) noexcept;

namespace detail { inline std::atomic<BlockObserver> blockObserver { nullptr }; }

/** Audio thread: a single load when no observer is set. */
inline void observeBlock (const ZanticPluginProcessor& processor, const juce::AudioBuffer<float>& buffer,
                          const juce::Optional<juce::AudioPlayHead::PositionInfo>& position) noexcept
{
    if (auto* observer = detail::blockObserver.load (std::memory_order_acquire))
        observer (processor, buffer, position);
}
} // namespace ProcessorTestHook
