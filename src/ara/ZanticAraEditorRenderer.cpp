/*
 * Adds the audition keyboard's sound to the host's buffer when this renderer has the auditioned
 * track. Each block tries the assignment and processing locks, compares the current owner with the
 * renderer's sequences and regions, and then renders into a scratch buffer that is mixed in. When
 * the owner no longer matches, sounding notes are stopped once. prepareToPlay must have sized the
 * scratch buffer before a block can sound.
 */
#include "ara/ZanticAraEditorRenderer.h"

#include "ara/AraRenderBlockLock.h"

#include <juce_audio_processors/juce_audio_processors.h>


ZanticAraEditorRenderer::ZanticAraEditorRenderer (ARA::PlugIn::DocumentController* controller, ProcessingLockInterface& lock,
                                                  juce::MidiKeyboardState& keyboard, const std::atomic<const void*>& owner,
                                                  juce::AudioFormatManager* formats)
    : juce::ARAEditorRenderer (controller),
      processingLock (lock),
      auditionOwner (owner),
      audition (keyboard, formats)
{
}

void ZanticAraEditorRenderer::prepareToPlay (double rate, int maximumSamplesPerBlock, int numChannels,
                                             juce::AudioProcessor::ProcessingPrecision, AlwaysNonRealtime)
{
    sampleRate = rate;
    audition.prepareToPlay (maximumSamplesPerBlock, rate);

    if (scratch.getNumChannels() != numChannels || scratch.getNumSamples() != maximumSamplesPerBlock)
        scratch.setSize (numChannels, maximumSamplesPerBlock);
}

void ZanticAraEditorRenderer::releaseResources()
{
    // A zero rate makes processBlock refuse audition blocks until the next prepareToPlay.
    sampleRate = 0.0;
    scratch.setSize (0, 0);
    audition.releaseResources();
}

void ZanticAraEditorRenderer::reset()
{
    audition.stopAllNotes();
}

void ZanticAraEditorRenderer::addPlaybackRegion (ARA::ARAPlaybackRegionRef region) noexcept
{
    // Held while the base class changes its lists, which rendersSequence walks on the audio thread
    // under the same lock.
    const juce::SpinLock::ScopedLockType assigning (assignmentLock);
    juce::ARAEditorRenderer::addPlaybackRegion (region);
}

void ZanticAraEditorRenderer::removePlaybackRegion (ARA::ARAPlaybackRegionRef region) noexcept
{
    const juce::SpinLock::ScopedLockType assigning (assignmentLock);
    juce::ARAEditorRenderer::removePlaybackRegion (region);
}

void ZanticAraEditorRenderer::addRegionSequence (ARA::ARARegionSequenceRef sequence) noexcept
{
    const juce::SpinLock::ScopedLockType assigning (assignmentLock);
    juce::ARAEditorRenderer::addRegionSequence (sequence);
}

void ZanticAraEditorRenderer::removeRegionSequence (ARA::ARARegionSequenceRef sequence) noexcept
{
    const juce::SpinLock::ScopedLockType assigning (assignmentLock);
    juce::ARAEditorRenderer::removeRegionSequence (sequence);
}

bool ZanticAraEditorRenderer::rendersSequence (const void* sequence) const noexcept
{
    // The host may assign a whole sequence or just some of its regions, so both lists count. The
    // argument is compared by address and never dereferenced.
    for (auto* own : getRegionSequences())
        if (own == sequence)
            return true;

    for (auto* region : getPlaybackRegions())
        if (region->getRegionSequence() == sequence)
            return true;

    return false;
}

bool ZanticAraEditorRenderer::processBlock (juce::AudioBuffer<float>& buffer, juce::AudioProcessor::Realtime,
                                            const juce::AudioPlayHead::PositionInfo&) noexcept
{
    const AraRenderBlockLock lock (assignmentLock, processingLock);

    // The host is changing the document or this renderer's lists: they may be half changed.
    if (! lock.isLocked())
        return true;

    const auto* owner = auditionOwner.load();

    if (owner != nullptr && rendersSequence (owner))
    {
        auditioning = true;
        const auto numSamples = buffer.getNumSamples();
        const auto numChannels = buffer.getNumChannels();

        // Prepared for 512 samples, a block of 513 is refused, since growing scratch would
        // allocate on the audio thread. Before the first prepareToPlay the rate is already 48000,
        // and it is the empty scratch that refuses.
        if (sampleRate <= 0.0 || numSamples > scratch.getNumSamples() || numChannels > scratch.getNumChannels())
            return false;

        audition.getNextAudioBlock (juce::AudioSourceChannelInfo (&scratch, 0, numSamples));

        // Added rather than copied, so audio already in the buffer is kept.
        for (int channel = 0; channel < numChannels; ++channel)
            buffer.addFrom (channel, 0, scratch, channel, 0, numSamples);

        return true;
    }

    // The flag limits the stop to the first block after the audition has moved elsewhere or ended.
    if (auditioning)
    {
        audition.stopAllNotes();
        auditioning = false;
    }

    return true;
}
