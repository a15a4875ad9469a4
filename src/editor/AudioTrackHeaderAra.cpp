/*
 * Shows one host track's name, key and colour in the ARA lane header, reading them live from the
 * region sequence while that exists. The sequence's callbacks push changes in: a new name is shown
 * before the update is applied, while the key is stored after it. Once the sequence is destroyed,
 * the stored name and key answer in its place.
 */
#include "editor/AudioTrackHeaderAra.h"

AudioTrackHeaderAra::AudioTrackHeaderAra (PitchModel& modelToUse, RegionSequenceInterface& sequence)
    : AudioTrackHeader (modelToUse, sequence.getTrackLabel(), juce::Colour (headerColour)),
      regionSequence (&sequence)
{
    showName (sequence.getDisplayName());
    refreshButtons();   // the base looked the group up before this class could answer
    regionSequence->addListener (this);
}

AudioTrackHeaderAra::~AudioTrackHeaderAra()
{
    if (regionSequence != nullptr)
        regionSequence->removeListener (this);
}

//==============================================================================
juce::String AudioTrackHeaderAra::getDisplayName() const
{
    return regionSequence != nullptr ? regionSequence->getDisplayName() : shownName;
}

juce::String AudioTrackHeaderAra::getTrackKey() const
{
    return regionSequence != nullptr ? regionSequence->getTrackLabel() : trackKey;
}

juce::Colour AudioTrackHeaderAra::getTrackColour() const
{
    const auto colour = regionSequence != nullptr ? regionSequence->getColour() : std::nullopt;
    return colour ? colour->withAlpha ((juce::uint8) 255) : juce::Colours::lightgrey;
}

void AudioTrackHeaderAra::showName (const juce::String& name)
{
    shownName = name;
    setHeaderText (name);
}

//==============================================================================
void AudioTrackHeaderAra::willUpdateRegionSequenceProperties (RegionSequenceInterface* sequence,
                                                              const RegionSequenceInterface::Properties& newProperties)
{
    // The shown text can differ from the host's: "a|b" appears as "ab", and an absent name gets a
    // fixed text.
    if (newProperties.name != sequence->getHostName())
        showName (newProperties.name ? newProperties.name->removeCharacters ("|") : juce::String ("No track name"));

    const auto current = sequence->getColour();
    // Alpha is left out because getTrackColour() makes the colour opaque anyway. The right-hand
    // side is reached only when both colours are present or both absent, so newProperties.colour
    // is dereferenced only when it holds a value.
    const bool colourChanged = current.has_value() != newProperties.colour.has_value()
                            || (current && current->withAlpha ((juce::uint8) 255) != newProperties.colour->withAlpha ((juce::uint8) 255));

    if (colourChanged)
        repaint();
}

void AudioTrackHeaderAra::didUpdateRegionSequenceProperties (RegionSequenceInterface* sequence)
{
    // The label follows a rename only once the document has handled it.
    trackKey = sequence->getTrackLabel();
    refreshButtons();
}

void AudioTrackHeaderAra::willDestroyRegionSequence (RegionSequenceInterface* sequence)
{
    sequence->removeListener (this);
    // Keeps the destructor from calling removeListener on a sequence that is gone.
    regionSequence = nullptr;
}
