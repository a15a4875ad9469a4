#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A coloured field from which the user drags the exported MIDI file into another application.
    The drag starts on the press itself with the file the provider writes. Message thread only. */
class MidiDragSourceControl  : public juce::Label
{
public:
    MidiDragSourceControl();
    ~MidiDragSourceControl() override;

    /** Writes the file and returns its full path, or an empty string (having told the user why). */
    std::function<juce::String()> fileProvider;

    /** Starts the external drag of the files (copy only); JUCE's by default. True when it began. */
    std::function<bool (const juce::StringArray& files, juce::Component& source)> startExternalDrag;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** The fill: the accent colour, or a grey no brighter than 0.7 while disabled. */
    juce::Colour GetFillColour() const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiDragSourceControl)
};
