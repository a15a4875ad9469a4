#pragma once

#include "editor/AudioTrackHeader.h"
#include "model/RegionSequenceInterface.h"

/** The header of a host track's lane in ARA mode: the track's host name (updated as the host
    renames it), its track label as key and its host colour.

    When the host destroys the sequence, the header lets go of it at once and keeps showing the
    last name until its owner deletes it. Message thread; the model must outlive the header. */
class AudioTrackHeaderAra  : public AudioTrackHeader,
                             private RegionSequenceInterface::Listener
{
public:
    AudioTrackHeaderAra (PitchModel& model, RegionSequenceInterface& regionSequence);
    ~AudioTrackHeaderAra() override;

    //==============================================================================
    juce::String getDisplayName() const override;
    juce::String getTrackKey() const override;
    /** The host's colour, opaque; light grey when the host gives none. */
    juce::Colour getTrackColour() const override;

    /** Null once the host destroyed the sequence. */
    RegionSequenceInterface* getRegionSequence() const noexcept   { return regionSequence; }

    static constexpr juce::uint32 headerColour = 0xffadd8e6;

private:
    RegionSequenceInterface* regionSequence = nullptr;   // not owned
    juce::String shownName;

    void showName (const juce::String&);

    void willUpdateRegionSequenceProperties (RegionSequenceInterface*, const RegionSequenceInterface::Properties&) override;
    void didUpdateRegionSequenceProperties (RegionSequenceInterface*) override;
    void willDestroyRegionSequence (RegionSequenceInterface*) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioTrackHeaderAra)
};
