#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace DrumMidi
{
/** The button of the mapping editor and its name dialog. It draws itself, not through the
    look and feel, in the look and feel's colours.

    The component property "mappingPrimary" (see MarkPrimary) fills it in the accent colour;
    the component name "Text" makes it a text-only button, framed only while the mouse is over
    it. A disabled button draws at 0.45 alpha. Message thread.
*/
class MappingDialogButton  : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** The component property that marks a dialog's primary action. */
    static constexpr const char* primaryProperty = "mappingPrimary";

    /** The component name of a text-only button. */
    static constexpr const char* textOnlyName = "Text";

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MappingDialogButton)
};

/** Marks the button as its dialog's primary action (property "mappingPrimary"). */
void MarkPrimary (juce::Button&);

/** The colour's alpha times the scale, rounded, at most 255. */
juce::Colour ScaleAlpha (juce::Colour, float scale);
} // namespace DrumMidi
