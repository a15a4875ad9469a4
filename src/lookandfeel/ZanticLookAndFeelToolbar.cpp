/*
 * Paints the toolbar with its buttons and labels, popup menu backgrounds, combo boxes and
 * tooltips. Most rectangles come from LookAndFeelGeometry, so the code here chiefly picks colours,
 * opacities, radii and fonts. A combo box looks for an enclosing toolbar and takes a different
 * face and font inside one. Tooltips are measured and drawn through the same layoutTooltip, so the
 * bounds asked for and the text painted later wrap alike.
 */
#include "lookandfeel/AssetHelpers.h"
#include "lookandfeel/LookAndFeelGeometry.h"
#include "lookandfeel/OverflowButton.h"
#include "lookandfeel/ZanticLookAndFeel.h"

namespace geometry = LookAndFeelGeometry;

namespace
{
// Searches by id because an item's position in the toolbar is not its id. A position may have no
// component, hence the null test. The result is nullptr when the toolbar does not hold the item,
// which callers have to check.
juce::ToolbarItemComponent* findToolbarItem (juce::Toolbar& toolbar, int itemId)
{
    for (int i = 0; i < toolbar.getNumItems(); ++i)
        if (auto* item = toolbar.getItemComponent (i); item != nullptr && item->getItemId() == itemId)
            return item;

    return nullptr;
}

// The toolbar items that get a separator on their left: the model and snap choosers.
constexpr int separatedItemIds[] = { 5, 7 };
} // namespace

//==============================================================================
void ZanticLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
    g.setColour (findColour (outlineColourId));
    g.drawRect (0, 0, width, height, 1);
}

// The four unnamed integers are the button area JUCE proposes; the arrow's place comes from the
// geometry helper instead.
void ZanticLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int, int,
                                      juce::ComboBox& box)
{
    const bool enabled = box.isEnabled();
    // Passing true counts the box's children, so hovering over its text label highlights it too.
    const bool mouseOver = box.isMouseOver (true);
    // Boxes in a property panel's choice row get square corners, others a 5 px radius.
    const auto radius = box.findParentComponentOfClass<juce::ChoicePropertyComponent>() != nullptr ? 0.0f : 5.0f;
    const auto inset = geometry::buttonArea (width, height);

    if (box.findParentComponentOfClass<juce::Toolbar>() != nullptr)
    {
        const auto base = box.findColour (windowBackgroundColourId);
        g.setGradientFill (juce::ColourGradient::vertical (base.darker (0.08f), inset.getY(), base.brighter (0.04f), inset.getBottom()));
        g.fillRoundedRectangle (inset, radius);

        // The accent is a translucent layer over the gradient, so it must be painted after it. A
        // press (14%) takes precedence over plain hovering (7%).
        if (mouseOver || isButtonDown)
        {
            g.setColour (box.findColour (accentColourId).withAlpha (isButtonDown ? 0.14f : 0.07f));
            g.fillRoundedRectangle (inset, radius);
        }

        g.setColour (box.findColour (outlineColourId));
        g.drawRoundedRectangle (inset, radius, 1.0f);
    }
    else
    {
        // Outside a toolbar the fill covers the full bounds, while the outline below follows the
        // inset rectangle.
        g.setColour (stateFill (box.findColour (juce::ComboBox::backgroundColourId), ! enabled, isButtonDown, mouseOver));
        g.fillRoundedRectangle (juce::Rectangle<int> (width, height).toFloat(), radius);
    }

    // Passing false asks about the box alone: focus held by a child, such as the text editor of an
    // editable box, does not bring the focus colour.
    g.setColour (enabled && box.hasKeyboardFocus (false) ? box.findColour (focusColourId)
                                                         : box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (inset, radius, 1.0f);

    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withMultipliedAlpha (enabled ? 0.9f : 0.3f));
    AssetHelpers::drawDownChevron (g, geometry::comboBoxArrowArea (width, height));
}

juce::Font ZanticLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    if (box.findParentComponentOfClass<juce::Toolbar>() != nullptr)
        return juce::Font (14.0f);

    // The text takes 85% of the height up to 16: an 18 px box gets 15.3, a 20 px box would get 17
    // and is held at 16.
    return juce::Font (juce::jmin (0.85f * (float) box.getHeight(), 16.0f));
}

//==============================================================================
void ZanticLookAndFeel::paintToolbarBackground (juce::Graphics& g, int, int height, juce::Toolbar& toolbar)
{
    g.setColour (findColour (outlineColourId).withAlpha (0.45f));

    // An item that is not in the toolbar, or for which the geometry yields no separator, is passed
    // over.
    for (auto id : separatedItemIds)
        if (auto* item = findToolbarItem (toolbar, id))
            if (const auto separator = geometry::toolbarSeparator (item->getX(), height))
                g.fillRect (*separator);
}

juce::Button* ZanticLookAndFeel::createToolbarMissingItemsButton (juce::Toolbar&)
{
    // The toolbar takes ownership of the returned button.
    return new OverflowButton();
}

void ZanticLookAndFeel::paintToolbarButtonBackground (juce::Graphics& g, int width, int height, bool isMouseOver,
                                                      bool isMouseDown, juce::ToolbarItemComponent& item)
{
    const bool toggled = item.getToggleState();

    // Item 1 opens the toolbar and never shows a face.
    if (item.getItemId() == 1 || ! (toggled || isMouseOver || isMouseDown))
        return;

    const bool enabled = item.isEnabled();
    // Share of the accent mixed into the face; toggled outranks pressed, and pressed outranks
    // hovered.
    auto amount = toggled ? 0.22f : isMouseDown ? 0.16f : 0.09f;

    // Overrides whichever state was chosen above: a disabled toggled item still gets a face, but
    // at 5% instead of 22% and without the outline drawn below.
    if (! enabled)
        amount = 0.05f;

    const auto accent = item.findColour (accentColourId);
    const auto face = geometry::toolbarButtonFace (width, height);
    g.setColour (item.findColour (toolbarButtonColourId).interpolatedWith (accent, amount));
    g.fillRoundedRectangle (face, 4.0f);

    if (toggled && enabled)
    {
        g.setColour (accent.withAlpha (0.75f));
        g.drawRoundedRectangle (face, 4.0f, 1.0f);
    }
}

void ZanticLookAndFeel::paintToolbarButtonLabel (juce::Graphics& g, int x, int y, int width, int height,
                                                 const juce::String& text, juce::ToolbarItemComponent& item)
{
    const auto fontHeight = juce::jmin (0.85f * (float) height, 14.0f);
    g.setColour (item.findColour (dimTextColourId).withMultipliedAlpha (item.isEnabled() ? 0.6f : 0.4f));
    g.setFont (fontHeight);
    // The line limit is how many whole lines fit, and at least one: a height of 40 gives font
    // height 14 and 40 / 14 = 2 lines.
    g.drawFittedText (text, x, y, width, height, juce::Justification::centred, juce::jmax (1, height / (int) fontHeight));
}

//==============================================================================
juce::TextLayout ZanticLookAndFeel::layoutTooltip (const juce::String& text, juce::Colour colour) const
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.append (text, juce::Font ("Arial", 13.0f, juce::Font::plain).withTypefaceStyle ("Regular"), colour);

    juce::TextLayout layout;
    // Lines wrap at 400 px and are balanced, so a long tip does not end in one short last line.
    // The colour has no effect on the size.
    layout.createLayoutWithBalancedLineLengths (s, 400.0f);
    return layout;
}

juce::Rectangle<int> ZanticLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                          juce::Rectangle<int> parentArea)
{
    // Only the measured size is used, so the colour passed here is arbitrary.
    const auto layout = layoutTooltip (tipText, juce::Colours::black);
    return geometry::tooltipBounds ({ layout.getWidth(), layout.getHeight() }, screenPos, parentArea);
}

void ZanticLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    // JUCE's tooltip window is opaque: its corners show whatever we paint there, so they
    // take the editor's background rather than stale pixels.
    g.fillAll (findColour (windowBackgroundColourId));

    juce::Path shape;
    // The 2 px margin leaves room for the outline and part of the shadow; the jmax calls keep a
    // tiny window from producing a negative size.
    shape.addRoundedRectangle (2.0f, 2.0f, (float) juce::jmax (0, width - 4), (float) juce::jmax (0, height - 4), 5.0f);

    // The shadow goes first so that the filled shape covers its inner part.
    juce::DropShadow (juce::Colours::black.withAlpha (0.3f), 3, { 0, 1 }).drawForPath (g, shape);
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillPath (shape);
    g.setColour (findColour (outlineColourId).withAlpha (0.6f));
    g.strokePath (shape, juce::PathStrokeType (1.0f));

    // The text starts 10 px in and 6 px down, with the same margins opposite, so the window's
    // bounds must be larger than the layout by 20 by 12 px for the text to fit.
    layoutTooltip (text, findColour (juce::TooltipWindow::textColourId))
        .draw (g, { 10.0f, 6.0f, (float) juce::jmax (0, width - 20), (float) juce::jmax (0, height - 12) });
}
