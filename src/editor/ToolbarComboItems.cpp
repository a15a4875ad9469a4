/*
 * Toolbar items for horizontal toolbars: two labelled choosers, a capsule that holds several
 * buttons, and a separator line. The toolbar first asks an item for its widths through
 * getToolbarItemSizes(), then sizes it, and resized() places the children inside that width. The
 * choosers measure their label text so that the box beside it gets the rest. The capsule adds up
 * its members' widths for the toolbar and must place them with the same sums.
 */
#include "editor/ToolbarComboItems.h"

#include "lookandfeel/ZanticLookAndFeel.h"

#include <cmath>

namespace
{
// The horizontal scale of 1.0 forbids squeezing the text to fit, so the layouts below measure it
// with textWidth() instead.
void styleLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centredRight);
    label.setMinimumHorizontalScale (1.0f);
}

// Asks the look and feel for the font, so the measurement follows the font the label is drawn
// with. Rounding up keeps the last fraction of a pixel: 41.2 becomes 42.
int textWidth (juce::Label& label)
{
    const auto font = label.getLookAndFeel().getLabelFont (label);
    return (int) std::ceil (font.getStringWidthFloat (label.getText()));
}
} // namespace

LabeledComboToolbarItem::LabeledComboToolbarItem (int itemId, const juce::String& labelText, int minimumLabelWidth)
    : juce::ToolbarItemComponent (itemId, labelText, false), labelMinWidth (minimumLabelWidth)
{
    styleLabel (label, labelText);
    comboBox.setEditableText (false);
    comboBox.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (label);
    addAndMakeVisible (comboBox);
    setSize (220, 28);
}

bool LabeledComboToolbarItem::getToolbarItemSizes (int, bool vertical, int& preferred, int& minimum, int& maximum)
{
    // False tells the toolbar that the item has no place in a vertical bar; the three sizes are
    // then left unset.
    if (vertical)
        return false;

    preferred = preferredSize;
    minimum = minSize;
    maximum = maxSize;
    return true;
}

void LabeledComboToolbarItem::resized()
{
    juce::ToolbarItemComponent::resized();
    const auto w = getWidth() > 12 ? getWidth() - 12 : 0;
    const auto h = getHeight() > 4 ? getHeight() - 4 : 0;
    // The text plus 12 pixels, at least labelMinWidth and at most the inner width. In an item 220
    // wide, w is 208; a text of 35 with a minimum of 50 gives max (50, 47) = 50, and the combo box
    // runs from 56 to 214, 6 short of the right edge.
    const auto labelWidth = std::min (std::max (labelMinWidth, textWidth (label) + 12), w);
    label.setBounds (6, 2, labelWidth, h);
    // Centres the 28 pixel box: an item 40 high has h = 36 and y = 6, which leaves 6 below as
    // well.
    comboBox.setBounds (labelWidth + 6, h / 2 - 12, w - labelWidth, 28);
}

//==============================================================================
TrackSelectorToolbarItem::TrackSelectorToolbarItem()
    : LabeledComboToolbarItem (itemId, "Track:", 50)
{
    setSizes (300, 150, 300);
    comboBox.addListener (this);
}

TrackSelectorToolbarItem::~TrackSelectorToolbarItem()
{
    comboBox.removeListener (this);
}

void TrackSelectorToolbarItem::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &comboBox)
        return;

    // Entry ids count from 1 while trackKeys counts from 0. With nothing selected the id is 0, so
    // the index is -1 and the range check below drops it.
    const auto index = comboBox.getSelectedId() - 1;

    if (onChange && index >= 0 && index < (int) trackKeys.size())
        onChange (trackKeys[(size_t) index]);
}

//==============================================================================
SnapToComboToolbarItem::SnapToComboToolbarItem (const juce::String& labelText)
    : juce::ToolbarItemComponent (itemId, labelText, false)
{
    styleLabel (label, labelText);
    addAndMakeVisible (label);
    addAndMakeVisible (selector);
    setSize (150, 28);
}

bool SnapToComboToolbarItem::getToolbarItemSizes (int, bool vertical, int& preferred, int& minimum, int& maximum)
{
    if (vertical)
        return false;

    preferred = 140;
    minimum = 130;
    maximum = 150;
    return true;
}

void SnapToComboToolbarItem::resized()
{
    juce::ToolbarItemComponent::resized();
    const auto w = getWidth() > 12 ? getWidth() - 12 : 0;
    const auto h = getHeight() > 4 ? getHeight() - 4 : 0;
    // Four of the 16 extra pixels become the gap before the selector: a text of 35 gives 51, so
    // the label is 47 wide from x = 6 and the selector starts at 57.
    const auto labelWidth = std::min (textWidth (label) + 16, w);
    label.setBounds (6, 2, labelWidth > 4 ? labelWidth - 4 : 0, h);
    selector.setBounds (labelWidth + 6, h / 2 - 12, w - labelWidth, 28);
}

//==============================================================================
ToolbarButtonGroup::ToolbarButtonGroup (int itemId)
    : juce::ToolbarItemComponent (itemId, {}, false)
{
}

void ToolbarButtonGroup::addButton (juce::ToolbarItemComponent* item, int width)
{
    if (item == nullptr)
        return;

    // widths and buttons are parallel arrays, so both must grow together: index i in one belongs
    // to index i in the other. The member gets its bounds in resized(), not here.
    widths.add (width);
    buttons.add (item);
    addAndMakeVisible (item);
}

bool ToolbarButtonGroup::getToolbarItemSizes (int, bool vertical, int& preferred, int& minimum, int& maximum)
{
    if (vertical)
        return false;

    // Starts with the 6 pixel margins at both ends. Three members of 28 give 12 + 3 * 28 + 2 * 4 =
    // 104.
    auto total = 12;

    for (int i = 0; i < widths.size(); ++i)
        total += widths[i] + (i > 0 ? gap : 0);

    // Equal sizes keep the toolbar from stretching or shrinking the group, whose members have
    // fixed widths.
    preferred = minimum = maximum = total;
    return true;
}

void ToolbarButtonGroup::resized()
{
    auto x = 6;

    for (int i = 0; i < buttons.size(); ++i)
    {
        // The gap goes before every member but the first, as in getToolbarItemSizes(). Two members
        // of 28 lie at 6 to 34 and 38 to 66 in a width of 72, which leaves the right margin of 6.
        const auto before = i > 0 ? gap : 0;
        buttons[i]->setBounds (x + before, 0, widths[i], getHeight());
        x += before + widths[i];
    }
}

void ToolbarButtonGroup::paintButton (juce::Graphics& g, bool over, bool down)
{
    // The capsule spans the whole item, not JUCE's inset content area.
    paintButtonArea (g, getWidth(), getHeight(), over, down);
}

void ToolbarButtonGroup::paintButtonArea (juce::Graphics& g, int w, int h, bool, bool)
{
    // The half pixel inset puts the middle of the 1 pixel outline on pixel centres, so its
    // straight edges stay sharp. The capsule is 30 high and centred: an item 40 high puts it at y
    // = 5.
    const juce::Rectangle<float> capsule (0.5f, (float) (h - 30) / 2.0f, (float) w - 1.0f, 30.0f);
    g.setColour (findColour (ZanticLookAndFeel::toolbarTextColourId).withAlpha (0.035f));
    g.fillRoundedRectangle (capsule, 5.0f);
    g.setColour (findColour (ZanticLookAndFeel::outlineColourId).withAlpha (0.3f));
    g.drawRoundedRectangle (capsule, 5.0f, 1.0f);
}

//==============================================================================
ButtonHeightToolbarSeparator::ButtonHeightToolbarSeparator()
    : juce::ToolbarItemComponent (itemId, {}, false)
{
}

bool ButtonHeightToolbarSeparator::getToolbarItemSizes (int, bool vertical, int& preferred, int& minimum, int& maximum)
{
    if (vertical)
        return false;

    preferred = minimum = maximum = 12;
    return true;
}

void ButtonHeightToolbarSeparator::paintButton (juce::Graphics& g, bool over, bool down)
{
    paintButtonArea (g, getWidth(), getHeight(), over, down);
}

void ButtonHeightToolbarSeparator::paintButtonArea (juce::Graphics& g, int w, int h, bool, bool)
{
    // At most 17 pixels high, less in a lower item. With a height of 28 the line starts at (28 -
    // 17) / 2 = 5.
    const auto lineHeight = std::min (h, 17);
    g.setColour (findColour (ZanticLookAndFeel::toolbarTextColourId).withAlpha (0.25f));
    g.fillRect (w / 2, (h - lineHeight) / 2, 1, lineHeight);
}
