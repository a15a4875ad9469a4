#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The snapping-grid chooser: "None", straight grids from 1/2 to 1/64 and triplet grids from
    1/2T to 1/64T, reported as a Choice for the song model. Starts on "1/8".
    Message thread only. */
class SnapGridSelector  : public juce::Component
{
public:
    struct Choice
    {
        int id = 0;                 // the combo item id, 1..13; 0 for an unknown id
        juce::String label;
        double gridBeats = 0.0;     // quarter-note beats; not used when snapping is off
        bool snapEnabled = false;
        bool adaptive = false;
    };

    SnapGridSelector();

    /** Selects the choice with this label (with an asynchronous change notification); an
        unknown label leaves the selection as it is. */
    void selectByLabel (const juce::String& label);

    void resized() override;

    /** The choice for a combo id: the one with id 0, no label and snapping off when none has it. */
    Choice choiceForId (int id) const;
    const juce::Array<Choice>& getChoices() const noexcept   { return choices; }
    juce::ComboBox& getComboBox() noexcept                   { return comboBox; }

    std::function<void (const Choice&)> onChoice;

private:
    juce::ComboBox comboBox;
    juce::Array<Choice> choices;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SnapGridSelector)
};
