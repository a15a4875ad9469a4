/*
 * Builds the help text for scrolling and zooming the note editor as one attributed string: an
 * intro line, a list of bold titles with their gestures, and a closing note on keys.
 */
#include "noteeditor/NoteEditorHelpText.h"

#include "lookandfeel/ZanticLookAndFeel.h"

juce::AttributedString NoteEditorHelpText (const juce::Component& coloursFrom, int mouseWheelAction)
{
    const auto textColour = coloursFrom.findColour (ZanticLookAndFeel::infoTextColourId);
    const auto accent = coloursFrom.findColour (ZanticLookAndFeel::accentColourId);
    // Moves a channel towards 255 by dividing its distance from white by 1.35. A value of 120 is
    // 135 away, which shrinks to 100 and gives 155; 255 stays 255, so nothing overflows.
    const auto lift = [] (juce::uint8 v) { return (juce::uint8) (255 - (int) ((255 - v) / 1.35f)); };
    const juce::Colour titleColour (lift (accent.getRed()), lift (accent.getGreen()), lift (accent.getBlue()), accent.getAlpha());
    const juce::Font plain (15.0f), bold (15.0f, juce::Font::bold);

    juce::AttributedString text;
    text.setJustification (juce::Justification::topLeft);
    text.setWordWrap (juce::AttributedString::byWord);
    text.setLineSpacing (0.0f);
    text.append ("Use the following methods to scroll and zoom the Viewer:\n", plain, textColour);

    // Any action other than 0 gets the scrolling texts, so the two wheel rows always name opposite
    // uses of Shift.
    const bool wheelZooms = mouseWheelAction == 0;
    // Each description ends its own line except the last, because the closing paragraph starts
    // with two line breaks.
    const std::pair<const char*, juce::String> rows[] {
        { "Pan", "Ctrl + Shift + left-mouse-drag\n" },
        { "Scroll horizontally", wheelZooms ? "Shift + mouse-wheel\n" : "mouse-wheel\n" },
        { "Zoom", "use sliders near scrollbars\n" },
        { "Zoom horizontally (time)", wheelZooms ? "mouse-wheel; Shift + pinch\n" : "Shift + mouse-wheel; Shift + pinch\n" },
        { "Zoom vertically", "Ctrl + Shift + mouse-wheel; Ctrl + Shift + pinch\n" },
        { "Zoom horizontally and vertically", "pinch\n" },
        { "Zoom into a specific region", "Ctrl + Alt + mouse-drag rectangle\n" },
        { "Select MIDI row", "Shift + click a piano key\n" },
        { "Constrain time when dragging", "Ctrl/Command + drag notes" },
    };

    for (const auto& [title, description] : rows)
    {
        text.append ("  + ", plain, textColour);
        text.append (title, bold, titleColour);
        text.append (": " + description, plain, textColour);
    }

    text.append ("\n\nKeys the editor does not keep, such as Space, go on to your host; the help page of the toolbar lists "
                 "those it keeps.", plain, textColour);
    return text;
}
