#pragma once

#include "editor/SvgButton2.h"

#include <functional>

class PitchModel;

/** Switches the track's captured or host audio on and off; green when playing. */
class SoloButton  : public SvgButton2
{
public:
    SoloButton();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoloButton)
};

/** Switches the sampler playback of the track's notes on and off; green when playing. */
class MidiPlayButton  : public SvgButton2
{
public:
    MidiPlayButton();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiPlayButton)
};

/** Opens the track's volume and pan controls in a popup above the button. The track key is
    asked for at each click, so a header renamed meanwhile opens the right track's controls;
    a track the model does not know opens nothing. Message thread. */
class PitchTrackMixControlsButton  : public SvgButton2
{
public:
    PitchTrackMixControlsButton (PitchModel& model, std::function<juce::String()> getTrackKey);

    void clicked() override;

private:
    PitchModel& model;
    std::function<juce::String()> getTrackKey;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchTrackMixControlsButton)
};
