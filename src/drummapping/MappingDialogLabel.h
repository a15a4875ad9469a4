#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace DrumMidi
{
/** The label of the mapping editor and its name dialog: only its text, in its own text colour
    (at half alpha when disabled), on at most two lines, with no background or outline.
    Message thread.
*/
class MappingDialogLabel  : public juce::Label
{
public:
    MappingDialogLabel() = default;

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MappingDialogLabel)
};

/** Sets the text (no notification) and a plain font of this height in the default typeface;
    the label then lets every click through. */
void SetupDialogLabel (juce::Label&, const juce::String& text, float fontHeight);

/** The colour of error messages in the mapping editor and its name dialog. */
inline juce::Colour MappingErrorColour()   { return juce::Colour (0xffff8b83); }
} // namespace DrumMidi
