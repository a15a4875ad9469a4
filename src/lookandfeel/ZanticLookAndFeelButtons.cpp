/*
 * Paints buttons, toggle boxes, labels and text boxes from the colours, name, properties and state
 * of the component passed in. A button's style is worked out again for its face, its font and its
 * text, so a changed name or property takes effect at the next repaint. Face and text are painted
 * by separate methods that must pick matching colours, so a change to the fill rules usually needs
 * one in the text rules too. Buttons and toggle boxes share one tint for the hover, pressed and
 * disabled states, while a text box paints its frame together with its background.
 */
#include "lookandfeel/LookAndFeelGeometry.h"
#include "lookandfeel/ZanticLookAndFeel.h"

namespace geometry = LookAndFeelGeometry;

namespace
{
/** The style a button's name and properties select. */
struct ButtonStyle
{
    explicit ButtonStyle (const juce::Component& b)
    {
        // Styles match the whole name, while the case marker may sit anywhere in it. The two don't
        // combine: "Outlined-noUp-" keeps its case but is no longer equal to "Outlined", so it is
        // painted as a filled button.
        const auto name = b.getName();
        const auto& props = b.getProperties();
        outlined = name == "Outlined" || name == "xOutlined";
        textOnly = name == "Text" || name == "xText";
        xFamily = name == "x" || name == "xOutlined" || name == "xText";
        onDialog = name == "OnDlg" || (bool) props.getWithDefault ("HasFocus", false);
        compact = props.getWithDefault ("compactAutoFit", false);
        secondary = props.getWithDefault ("secondaryAction", false);
        keepCase = name.contains ("-noUp-");
    }

    // True for "x" and "OnDlg" as well as for names with no style of their own; these show a face
    // even at rest.
    bool isFilled() const noexcept   { return ! outlined && ! textOnly; }

    // These have no initialisers, so the constructor must assign each one; a flag added here
    // without an assignment there would hold an indeterminate value.
    bool outlined, textOnly, xFamily, onDialog, compact, secondary, keepCase;
};

// Rounds only the corners on free sides. A button connected on its left gets square left corners
// and rounded right ones, so a row of joined buttons reads as one strip.
juce::Path connectedShape (juce::Rectangle<float> area, float radius, const juce::Button& b)
{
    const auto left = ! b.isConnectedOnLeft(), right = ! b.isConnectedOnRight();
    juce::Path p;
    p.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(), radius, radius,
                           left, right, left, right);
    return p;
}
} // namespace

// The states are tested by precedence: disabled beats pressed, and pressed beats mouse over,
// because a pressed button normally has the mouse over it too. The tints come from this look and
// feel's own colours, so an accent set on a single component changes its base at most, not the
// tint.
juce::Colour ZanticLookAndFeel::stateFill (juce::Colour base, bool disabled, bool pressed, bool mouseOver) const
{
    // Moves 45% of the way to the panel colour: with opaque colours, a channel of 100 over a panel
    // value of 200 becomes about 145.
    if (disabled)
        return base.interpolatedWith (findColour (panelColourId), 0.45f);

    if (pressed)
        return base.overlaidWith (findColour (accentColourId).withAlpha (0.18f));

    if (mouseOver)
        return base.overlaidWith (findColour (accentColourId).withAlpha (0.1f));

    return base;
}

//==============================================================================
void ZanticLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool isMouseOver, bool isButtonDown)
{
    const ButtonStyle style (button);
    const bool disabled = ! button.isEnabled();
    const bool toggled = button.getToggleState();
    // The property component may be any ancestor of the button, not just its direct parent.
    const auto radius = geometry::buttonCornerRadius (button.findParentComponentOfClass<juce::PropertyComponent>() != nullptr,
                                                      style.compact);
    const auto area = geometry::buttonArea (button.getWidth(), button.getHeight());
    const auto raised = stateFill (button.findColour (raisedPanelColourId), disabled, isButtonDown, isMouseOver);

    juce::Colour fill;

    // Of the x family only "xOutlined" at rest uses the tinted fill. "x" and "xText" take their
    // TextButton colours as they are, so mouse over doesn't tint them.
    if (style.xFamily)
        fill = toggled ? button.findColour (juce::TextButton::buttonOnColourId)
                       : button.getName() == "xOutlined" ? raised : button.findColour (juce::TextButton::buttonColourId);
    else
        fill = toggled && ! style.textOnly ? button.findColour (accentColourId) : raised;

    // Starts out transparent, which the steps below read as "no focus outline chosen".
    juce::Colour outline;

    // Only focus on the button itself counts, and the x family is left out even when it has the
    // "HasFocus" property.
    if (! style.xFamily && style.onDialog && ! disabled && button.hasKeyboardFocus (false))
        outline = button.findColour (focusColourId);

    // The fill becomes an opaque grey of about the same brightness, kept between 0.2 and 0.7: a
    // fill of brightness 0.9 turns into grey 0.7, and a black one into 0.2. The outline is
    // cleared, so a focus or resting outline doesn't survive disabling.
    if (disabled)
    {
        fill = juce::Colour::greyLevel (juce::jlimit (0.2f, 0.7f, fill.getBrightness()));
        outline = {};
    }
    else if (outline.isTransparent() && (style.isFilled() || style.outlined))
    {
        outline = button.findColour (outlineColourId).withAlpha (0.45f);
    }

    // Has to come after the disabled step, which would otherwise clear it. It also replaces the
    // focus colour, so a compact button looks the same with and without focus.
    if (style.compact)
        outline = button.findColour (accentColourId).withAlpha (disabled ? 0.3f : 0.7f);

    // At rest the top is lighter than the bottom. While pressed the top becomes the darker end
    // (0.04 against 0.025), which makes the face look sunken.
    const juce::ColourGradient gradient (isButtonDown ? fill.darker (0.04f) : fill.brighter (0.1f), 0.0f, area.getY(),
                                         fill.darker (0.025f), 0.0f, area.getBottom(), false);
    // A toggled outlined button shows its accent face too: without it the text, drawn in the
    // colour meant for the accent, would vanish on the bare background.
    const bool drawFace = style.isFilled() || (toggled && ! style.textOnly) || isMouseOver || isButtonDown;

    // Joined buttons need a path because their corners differ. The outline is stroked for
    // text-only buttons too, but stays invisible unless the focus or compact step gave it a
    // colour.
    if (button.isConnectedOnLeft() || button.isConnectedOnRight())
    {
        const auto shape = connectedShape (area, radius, button);

        if (drawFace)
        {
            g.setGradientFill (gradient);
            g.fillPath (shape);
        }

        g.setColour (outline);
        g.strokePath (shape, juce::PathStrokeType (1.0f));
        return;
    }

    if (drawFace)
    {
        g.setGradientFill (gradient);
        g.fillRoundedRectangle (area, radius);
    }

    if (! style.textOnly || button.hasFocusOutline())
    {
        g.setColour (outline);
        g.drawRoundedRectangle (area, radius, 1.0f);
    }
}

// Compact wins over secondary when both are set. The other sizes follow the height up to a cap: a
// button 20 high gets 12 in either case, while one 30 high would get 18 and is held at 15
// (secondary) or 16.
juce::Font ZanticLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    const ButtonStyle style (button);

    if (style.compact)
        return juce::Font ("Arial", 10.0f, juce::Font::plain);

    if (style.secondary)
        return juce::Font ("Arial", juce::jmin (0.6f * (float) buttonHeight, 15.0f), juce::Font::plain);

    return juce::Font (buttonTypeface).withHeight (juce::jmin (0.6f * (float) buttonHeight, 16.0f));
}

void ZanticLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const ButtonStyle style (button);
    const bool toggled = button.getToggleState();
    juce::Colour colour;

    // A toggled "xText" has no face: the look and feel's on-colour is made for an accent face
    // and would vanish on the bare background, so it takes the accent unless given its own.
    if (style.xFamily && ! (toggled && style.textOnly && ! button.isColourSpecified (juce::TextButton::textColourOnId)))
        colour = button.findColour (toggled ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
    else if (toggled)
        colour = button.findColour (style.textOnly ? accentColourId : textOnAccentColourId);
    else
        colour = button.findColour (juce::TextButton::textColourOffId);

    // Multiplies the alpha instead of replacing it, so a text colour that is already translucent
    // stays proportionally fainter.
    if (! button.isEnabled())
        colour = colour.withMultipliedAlpha (0.45f);

    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (colour);
    // Upper-casing happens only while painting; the button's own text keeps its case. Widths
    // measured from that text may therefore be too small for what is drawn.
    g.drawFittedText (style.keepCase ? button.getButtonText() : button.getButtonText().toUpperCase(),
                      geometry::buttonTextArea (button.getWidth(), button.getHeight()), juce::Justification::centred, 3);
}

void ZanticLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isMouseOver, bool isButtonDown)
{
    const bool disabled = ! button.isEnabled();
    auto* parent = button.getParentComponent();
    // Only the direct parent counts here. A button without a parent is fine, since a dynamic_cast
    // of null gives null.
    const bool inPropertyPanel = dynamic_cast<juce::BooleanPropertyComponent*> (parent) != nullptr
                              || dynamic_cast<juce::MultiChoicePropertyComponent*> (parent) != nullptr;
    const auto text = button.getButtonText();
    const auto layout = geometry::toggleBox (button.getWidth(), button.getHeight(), text.isNotEmpty(),
                                             inPropertyPanel ? 25 : button.getHeight());
    const auto box = layout.box.toFloat();
    const bool radio = button.getRadioGroupId() != 0;

    // The layer fades box, mark and text as one picture, so overlapping parts don't show through
    // each other. It must be closed at the end of the method, so don't add an early return in
    // between.
    if (disabled)
        g.beginTransparencyLayer (0.5f);

    // The circle is inset by 2 and the dot further down by 4, which leaves a gap of 2 pixels
    // between them.
    const auto outer = radio ? box.reduced (2.0f) : box;
    const auto boxFill = stateFill (button.findColour (raisedPanelColourId), disabled, isButtonDown, isMouseOver);
    const auto boxOutline = button.findColour (juce::ToggleButton::tickDisabledColourId);

    if (radio)
    {
        g.setColour (boxFill);
        g.fillEllipse (outer);
        g.setColour (boxOutline);
        g.drawEllipse (outer, 1.0f);
    }
    else
    {
        g.setColour (boxFill);
        g.fillRoundedRectangle (outer, 4.0f);
        g.setColour (boxOutline);
        g.drawRoundedRectangle (outer, 4.0f, 1.0f);
    }

    if (button.getToggleState())
    {
        auto mark = button.findColour (accentColourId);

        // Greys the mark before the layer halves it, so a disabled tick loses most of its accent
        // hue as well as its strength.
        if (disabled)
            mark = mark.overlaidWith (juce::Colour (0xff808080).withAlpha (0.8f));

        g.setColour (mark);

        if (radio)
        {
            g.fillEllipse (box.reduced (4.0f));
        }
        else
        {
            // The size given to the tick shape hardly matters, because its bounds are stretched to
            // the box less 2 pixels on each side.
            const auto tick = getTickShape (0.75f);
            g.fillPath (tick, juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                                  .getTransformToFit (tick.getBounds(), box.reduced (2.0f)));
        }
    }

    if (text.isNotEmpty())
    {
        // In a property panel the accent comes from the look and feel, so colours set on the
        // button have no effect on its text. Elsewhere a disabled button's text is faded twice,
        // here and by the layer: 0.5 x 0.5 leaves a quarter of its alpha.
        const auto colour = inPropertyPanel ? findColour (accentColourId)
                                            : button.findColour (juce::Label::textColourId).withMultipliedAlpha (disabled ? 0.5f : 1.0f);
        g.setColour (colour);
        g.setFont (juce::jmin (0.75f * (float) button.getHeight(), 15.0f));
        g.drawFittedText (text, layout.textArea, juce::Justification::centredLeft, 2, 0.0f);
    }

    if (disabled)
        g.endTransparencyLayer();
}

//==============================================================================
void ZanticLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    const auto* parent = label.getParentComponent();
    // The exception looks at the direct parent only; it changes the painting, not whether the
    // label is enabled.
    const auto alpha = label.isEnabled() || (parent != nullptr && parent->getName() == "key") ? 1.0f : 0.5f;
    auto colour = label.findColour (juce::Label::outlineColourId);

    // While the label is being edited its editor shows the text, so only background and outline
    // are painted.
    if (! label.isBeingEdited())
    {
        const auto font = getLabelFont (label);
        const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        g.setFont (font);

        // Toolbar labels stay on one line and end in an ellipsis when too long. They use the dim
        // colour, except for the text inside a combo box.
        if (label.findParentComponentOfClass<juce::Toolbar>() != nullptr)
        {
            const auto id = label.findParentComponentOfClass<juce::ComboBox>() != nullptr ? (int) juce::Label::textColourId
                                                                                          : (int) dimTextColourId;
            g.setColour (label.findColour (id).withMultipliedAlpha (alpha));
            g.drawText (label.getText(), area, label.getJustificationType(), true);
        }
        else
        {
            g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
            // Allows as many lines as fit whole: an area 40 high with a font of 15 gives 2. The
            // minimum of 1 still draws text in an area lower than one line.
            g.drawFittedText (label.getText(), area, label.getJustificationType(),
                              juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                              label.getMinimumHorizontalScale());
        }

        colour = colour.withMultipliedAlpha (alpha);
    }

    g.setColour (colour);

    if (label.getName() == "xxTempo")
        g.drawRoundedRectangle (label.getLocalBounds().toFloat(), 10.0f, 2.0f);
    else
        g.drawRect (label.getLocalBounds());
}

// Inside a toolbar the label's own font is ignored. The combo box test comes first there because
// such a label has both ancestors.
juce::Font ZanticLookAndFeel::getLabelFont (juce::Label& label)
{
    if (label.findParentComponentOfClass<juce::Toolbar>() != nullptr)
    {
        if (label.findParentComponentOfClass<juce::ComboBox>() != nullptr)
            return juce::Font (14.0f);

        return juce::Font ("Arial", 13.0f, juce::Font::plain);
    }

    return label.getFont();
}

void ZanticLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRect (0, 0, width, height);

    // Disabled and read-only boxes stop here with a plain fill, without underline or frame.
    if (! editor.isEnabled() || editor.isReadOnly())
        return;

    if (geometry::textEditorIsUnderlined (height))
    {
        // Focus thickens the line from 1 to 2 pixels, growing upwards from the bottom edge so the
        // box keeps its size.
        if (editor.hasKeyboardFocus (true))
        {
            g.setColour (editor.findColour (focusColourId));
            g.fillRect (0, height - 2, width, 2);
        }
        else
        {
            g.setColour (editor.findColour (controlColourId).brighter (0.1f));
            g.fillRect (0, height - 1, width, 1);
        }

        return;
    }

    g.setColour (editor.hasKeyboardFocus (false) ? editor.findColour (focusColourId)
                                                 : editor.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (geometry::buttonArea (width, height), 0.0f, 1.0f);
}

// Left empty on purpose: the frame is already painted with the background, and the inherited
// version would draw a second one.
void ZanticLookAndFeel::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) {}
