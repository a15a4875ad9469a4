#pragma once

#include "noteeditor/PanSlider.h"
#include "noteeditor/VolumeFader.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PitchModel;

/** The volume and pan of one track's audio and of its MIDI playback, shown as the only item of
    a popup menu; dragging inside keeps the menu open.

    The values are read once, when the panel is built. Each change is written to the track
    named by the key, looked up again at every write: tracks removed or reordered while the
    popup is open never receive another track's mix, and a removed track receives nothing.
    Message thread; the model must outlive the panel. */
class PitchTrackMixControls  : public juce::PopupMenu::CustomComponent
{
public:
    PitchTrackMixControls (PitchModel& model, const juce::String& trackKey);
    ~PitchTrackMixControls() override;

    struct Layout
    {
        juce::Rectangle<int> audioSection, midiSection, audioPan, audioVolume, midiPan, midiVolume;
    };
    static Layout computeLayout (int width, int height);

    VolumeFader& getAudioVolume() noexcept   { return audioVolume; }
    PanSlider& getAudioPan() noexcept        { return audioPan; }
    VolumeFader& getMidiVolume() noexcept    { return midiVolume; }
    PanSlider& getMidiPan() noexcept         { return midiPan; }

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void getIdealSize (int& idealWidth, int& idealHeight) override;

private:
    PitchModel* pitchModel = nullptr;   // not owned
    juce::String trackKey;
    juce::Rectangle<int> audioSection, midiSection;

    VolumeFader audioVolume;
    PanSlider audioPan;
    VolumeFader midiVolume;
    PanSlider midiPan;

    void writeToTrack (void (PitchModel::*setter) (int, float), double value);
    void paintSection (juce::Graphics&, juce::Rectangle<int> section, const juce::String& title);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchTrackMixControls)
};
