/*
 * Builds and shows the note editor's help as one long styled text in a scrolling area under a
 * link. The text is put together anew for each measurement and each paint, so it takes its colours
 * from the look and feel in force at that time. resized picks the content's width and asks
 * heightForWidth for its height, and the content's paint lays the text out again. Both must use
 * the same text width, the content's less 20, or the text would wrap differently from what was
 * measured.
 */
#include "editor/ZanticNoteEditorHelpPopup.h"

#include "core/ProcessWideObjects.h"
#include "lookandfeel/ZanticLookAndFeel.h"

#include <cmath>

namespace
{
const juce::String productName ("Zantic Drums");
// Far taller than the text, so the layout is limited by width alone and getHeight covers all of
// it.
constexpr float unlimitedHeight = 10000000.0f;
constexpr int minimumContentHeight = 400;
constexpr int minimumContentWidth = 348;

juce::TextLayout layOut (const juce::AttributedString& text, int width)
{
    juce::TextLayout layout;
    layout.createLayout (text, (float) std::max (width, 0), unlimitedHeight);
    return layout;
}
} // namespace

juce::AttributedString ZanticNoteEditorHelpPopup::buildHelpText (juce::LookAndFeel& lf)
{
    const auto textColour = lf.findColour (juce::Label::textColourId);
    const auto keyColour = lf.findColour (ZanticLookAndFeel::accentColourId).brighter (0.35f);
    const auto bodyColour = textColour.withAlpha (0.92f);

    const juce::Font heading = juce::FontOptions (16.0f, juce::Font::bold);
    const juce::Font subheading = juce::FontOptions (15.0f, juce::Font::bold);
    const juce::Font body = juce::FontOptions (15.0f, juce::Font::plain);

    juce::AttributedString s;
    s.setJustification (juce::Justification::topLeft);
    s.setWordWrap (juce::AttributedString::byWord);
    s.setLineSpacing (0.0f);

    // Each helper appends to s, so the order of the calls is the order of the text. juce::String
    // takes a const char* as plain ASCII, so the literals must keep to that.
    const auto title = [&] (const char* t)  { s.append (t, heading, textColour); };
    const auto sub = [&] (const char* t)    { s.append (t, subheading, textColour); };
    const auto key = [&] (const char* t)    { s.append (t, subheading, keyColour); };
    const auto text = [&] (const char* t)   { s.append (t, body, bodyColour); };

    title ("Note Editor Help\n");
    text ("\n");
    title ("ARA: Time-stretched Audio\n");
    text ("Before analyzing tempo-matched loops or other time-stretched audio, bounce or render it to a new audio track at "
          "the project tempo, with the stretching applied to the new file. Then analyze the bounced track.\n");
    text ("\n");
    title ("Mouse Tools\n");
    sub ("Smart Tool\n");
    // Nothing is put between the pieces: the space after a key name opens the next literal, and a
    // paragraph ends only at its newline character.
    key ("Click");        text (" a note to select it.\n");
    key ("Shift-click");  text (" adds or removes a note from the selection.\n");
    key ("Drag");         text (" a note body to move it.\n");
    key ("Drag");         text (" empty space to marquee-select notes.\n");
    key ("Alt-click");    text (" empty space to add a note.\n");
    key ("Shift");        text (" while dragging or adding temporarily disables snap.\n");
    text ("\n");
    sub ("Velocity Tool\n");
    text ("Select notes just as with Smart, then ");
    key ("drag up or down");
    text (" on a note to adjust the selected notes' velocities. Select Smart to move notes again.\n");
    text ("\n");
    sub ("Delete Tool\n");
    key ("Click");        text (" a note to delete it. Delete stays active until you switch back to Smart.\n");
    text ("\n");
    sub ("Vertical Note Header\n");
    key ("Shift-click");  text (" a note/row to select all MIDI notes in that row.\n");
    text ("\n");
    sub ("Menus and Actions\n");
    key ("Right-click");  text (" notes for editing actions.\n");
    key ("Qs");           text (" quantizes the start time of selected notes.\n");
    text ("\n");
    title ("Keys\n");
    // The keys are named as fixed text. A default key changed in getCommandInfo has to be changed
    // here by hand.
    text ("Click into the note editor first: until then the keys go to your host. The editor's keys then work with "
          "Ardour's keyboard pass-through on or off.\n");
    key ("Delete");       text (", ");  key ("Backspace");  text (" or ");  key ("Ctrl+D");  text (" removes the selected notes.\n");
    key ("Ctrl+Shift+Left");  text (" and ");  key ("Ctrl+Shift+Right");  text (" add the next note to the selection.\n");
    key ("Ctrl+Z");       text (" undoes, ");  key ("Ctrl+Shift+Z");  text (" redoes.\n");
    key ("Ctrl+A");       text (" selects all notes; ");  key ("Ctrl+X");  text (" and ");  key ("Ctrl+C");
    text (" cut and copy them.\n");
    key ("Up");           text (" and ");  key ("Down");  text (" zoom, ");  key ("Left");  text (" and ");
    key ("Right");        text (" scroll; ");  key ("L");  text (" loops the selected time.\n");
    key ("Escape");       text (" cancels a marquee or a zoom rectangle.\n");
    text ("The editor keeps these keys, every shortcut its menus show and ");  key ("Tab");
    text (", also when they have nothing to do at that moment. While a text box or a menu is open, it takes the keys. "
          "Every other key goes on to your host as if you had pressed it there: ");
    key ("Space");        text (" plays and stops the host.\n");
    text ("In Ardour this needs its keyboard pass-through off (the keyboard button in the bar of the plug-in's window): "
          "with it on, Ardour offers the plug-in every key pressed without Ctrl or Alt first and never takes it back, so "
          "Space does nothing while the editor has the keys.\n");
    text ("\n");
    return s;
}

//==============================================================================
int ZanticNoteEditorHelpPopup::HelpContent::heightForWidth (int width)
{
    // The 16 are 8 above and 8 below the text, as paint leaves them. A layout 612.3 high gives 613
    // + 16 = 629; one of 300 gives 316 and is raised to 400.
    const auto layout = layOut (buildHelpText (getLookAndFeel()), width);
    return std::max ((int) std::ceil (layout.getHeight()) + 16, minimumContentHeight);
}

void ZanticNoteEditorHelpPopup::HelpContent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (ZanticLookAndFeel::textOnAccentColourId));
    // 10 pixels are left free on either side, the same 20 that resized takes off before measuring;
    // at a width of 380 both wrap at 360.
    const auto w = std::max (getWidth() - 20, 0);
    layOut (buildHelpText (getLookAndFeel()), w).draw (g, juce::Rectangle<float> (10.0f, 8.0f, (float) w, (float) std::max (getHeight() - 16, 0)));
}

//==============================================================================
ZanticNoteEditorHelpPopup::ZanticNoteEditorHelpPopup()
    : juce::PopupMenu::CustomComponent (false),
      documentationLink ("Open " + productName + " Documentation", documentationUrl)
{
    documentationLink.setTooltip ("Open the " + productName + " documentation in your web browser");
    documentationLink.setJustificationType (juce::Justification::centredLeft);
    // openUrl is looked up at the click, so a function set after construction is the one used.
    documentationLink.onOpen = [this] { if (openUrl) openUrl (documentationLink.getURL()); };
    addAndMakeVisible (documentationLink);

    // false keeps ownership here: content is a member, and the viewport must not delete it.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    addAndMakeVisible (viewport);
}

void ZanticNoteEditorHelpPopup::getIdealSize (int& idealWidth, int& idealHeight)
{
    idealWidth = 400;
    idealHeight = 440;
}

void ZanticNoteEditorHelpPopup::resized()
{
    const auto w = getWidth(), h = getHeight();
    // The link's strip is 36 high or all there is, with 4 free above and below the link: 28 at
    // full height, and 0 once the strip is 8 or less.
    const auto t = std::min (h, 36);
    documentationLink.setBounds (10, 4, std::max (w - 20, 0), t - 8 >= 1 ? t - 8 : 0);
    viewport.setBounds (0, t, w, h - t);

    const auto visible = viewport.getMaximumVisibleWidth();
    // Above a visible width of 350 the content is 2 narrower than that, so 390 gives 388; from 350
    // down it stays at 348. The width has to be settled first, as the height follows from it.
    const auto c = std::max (visible > 100 ? visible - 2 : 98, minimumContentWidth);
    content.setSize (c, content.heightForWidth (c - 20));
}

void ZanticNoteEditorHelpPopup::paint (juce::Graphics& g)
{
    g.fillAll (findColour (ZanticLookAndFeel::textOnAccentColourId));
}
