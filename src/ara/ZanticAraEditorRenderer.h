#pragma once

#include "model/ProcessingLockInterface.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include "playback/ZanticMidiAudition.h"

#include <atomic>

/** The editor-renderer role: mixes the notes the user plays in the note editor (the audition
    keyboard) into the host's audio, but only on an instance that renders the track being
    auditioned, so that a click is heard once, on its own track's channel.

    prepareToPlay, releaseResources and reset on the message thread while the host does not
    render; processBlock on the audio thread, where it allocates nothing. The host assigns and
    removes sequences and regions on the message thread, also while blocks render and outside
    edit cycles: a block that meets such a call adds nothing. Made by the document controller,
    owned by the bound instance.
*/
class alignas (64) ZanticAraEditorRenderer  : public juce::ARAEditorRenderer
{
public:
    /** @param auditionOwner  the region sequence the keyboard plays for (GlobalState); not owned */
    ZanticAraEditorRenderer (ARA::PlugIn::DocumentController*, ProcessingLockInterface&, juce::MidiKeyboardState&,
                             const std::atomic<const void*>& auditionOwner, juce::AudioFormatManager*);

    void prepareToPlay (double sampleRate, int maximumSamplesPerBlock, int numChannels,
                        juce::AudioProcessor::ProcessingPrecision, AlwaysNonRealtime) override;
    void releaseResources() override;
    void reset() override;
    /** False, adding nothing, when unprepared or the block is larger than prepared. */
    bool processBlock (juce::AudioBuffer<float>&, juce::AudioProcessor::Realtime,
                       const juce::AudioPlayHead::PositionInfo&) noexcept override;

    bool isAuditioning() const noexcept   { return auditioning; }

    // The host's assignments, held against the blocks that read them.
    void addPlaybackRegion (ARA::ARAPlaybackRegionRef) noexcept override;
    void removePlaybackRegion (ARA::ARAPlaybackRegionRef) noexcept override;
    void addRegionSequence (ARA::ARARegionSequenceRef) noexcept override;
    void removeRegionSequence (ARA::ARARegionSequenceRef) noexcept override;

private:
    ProcessingLockInterface& processingLock;
    juce::SpinLock assignmentLock;   // held by the host's assignments, tried by each block
    const std::atomic<const void*>& auditionOwner;
    double sampleRate = 48000.0;
    juce::AudioBuffer<float> scratch;
    ZanticMidiAudition audition;
    bool auditioning = false;

    bool rendersSequence (const void* sequence) const noexcept;

    JUCE_DECLARE_NON_COPYABLE (ZanticAraEditorRenderer)
};
