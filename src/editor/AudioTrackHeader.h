#pragma once

#include "editor/TrackIconButtons.h"
#include "model/PitchModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The header of an audio track's lane: its name, the audio and MIDI play switches, the mix
    button, and the "Spec" and "Midi" switches of the note editor's layers.

    The switches write the track's flags in the note model and follow the model's changes
    without writing back. The track's group is looked up by key at each click, so a header
    whose track was removed or moved writes to nothing or to the right track. Message thread;
    the model must outlive the header. */
class AudioTrackHeader  : public juce::Component,
                          private PitchModel::Listener
{
public:
    AudioTrackHeader (PitchModel& model, juce::String trackKey, juce::Colour colour);
    ~AudioTrackHeader() override;

    //==============================================================================
    virtual juce::String getDisplayName() const         { return "Track"; }
    virtual juce::String getTrackKey() const            { return trackKey; }
    virtual juce::Colour getTrackColour() const         { return trackColour; }

    /** The label's text and tooltip, without notification. */
    void setHeaderText (const juce::String& text);
    /** The four switches from the model's group, without notification (off for an unknown track). */
    void refreshButtons();
    /** The track key without any "|": the name of the model's group. */
    juce::String getGroupName() const;

    //==============================================================================
    /** The laid-out boxes of a header of the size; widths and heights are never negative. */
    struct Layout
    {
        juce::Rectangle<int> label, solo, midiPlay, mix, spec, midi;
    };
    static Layout computeLayout (int width, int height);

    juce::Label& getTrackLabel() noexcept                    { return trackLabel; }
    SoloButton& getSoloButton() noexcept                     { return soloButton; }
    MidiPlayButton& getMidiPlayButton() noexcept             { return midiPlayButton; }
    PitchTrackMixControlsButton& getMixButton() noexcept     { return mixButton; }
    juce::TextButton& getSpecButton() noexcept               { return specButton; }
    juce::TextButton& getMidiButton() noexcept               { return midiButton; }

    void resized() override;
    void paint (juce::Graphics&) override;

protected:
    PitchModel& model;
    juce::String trackKey;
    juce::Colour trackColour;

private:
    juce::Label trackLabel;
    SoloButton soloButton;
    MidiPlayButton midiPlayButton;
    PitchTrackMixControlsButton mixButton;
    juce::TextButton specButton { "Spec" }, midiButton { "Midi" };

    int groupIndex() const;
    bool isOwnGroup (const juce::String& groupName) const;

    void groupAdded (juce::String trackKey, const juce::String& displayName, juce::Colour colour,
                     bool showSpectrogram, bool showNotes, bool showMidi, juce::String algorithm,
                     juce::String profile, bool playAudio, bool playMidi, float midiVolume, float midiPan,
                     float audioVolume, float audioPan) override;
    void showLayerChanged (juce::String track, int kind, bool shown) override;
    void playAudioChanged (juce::String track, bool on) override;
    void playMidiChanged (juce::String track, bool on) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioTrackHeader)
};
