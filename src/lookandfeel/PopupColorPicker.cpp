/*
 * Keeps a colour picker and a juce::Value holding a colour string in step, in both directions.
 * Picker changes arrive by change message and go through setColour(); outside changes to the value
 * arrive in valueChanged() and go to the picker. setColour() ignores a colour that is already
 * current, which stops the two from echoing each other. An empty value stands for the default
 * colour.
 */
#include "lookandfeel/PopupColorPicker.h"

#include "lookandfeel/ColorPicker.h"

namespace
{
constexpr int resetBand = 30;
} // namespace

PopupColorPicker::PopupColorPicker (juce::Value& value, juce::Colour defaultC, bool canReset, ColorPicker& p)
    : picker (&p), defaultColour (defaultC)
{
    colourValue.referTo (value);

    addAndMakeVisible (p);
    p.setName ("Colour");
    p.SetCurrentColour (currentColour());
    p.addChangeListener (this);
    // The callback is stored in the picker, so it holds a safe pointer in case this popup has
    // gone.
    p.onSwatchPicked = [safeThis = juce::Component::SafePointer<PopupColorPicker> (this)] (ColorPicker*)
    {
        if (auto* popup = safeThis.getComponent())
            if (popup->onHideRequest)
                popup->onHideRequest();
    };

    if (canReset)
    {
        addAndMakeVisible (resetButton);
        resetButton.onClick = [this]
        {
            setColour (defaultColour);

            if (auto* pk = picker.getComponent())
                pk->SetCurrentColour (defaultColour);
        };
    }

    colourValue.addListener (this);

    const int bits = p.getOptionBits();
    const int edge = p.getEdgeGap();
    int height = 400;

    // Without the large parts the height is added up from swatch rows of eight, 22 pixels each.
    // With 20 swatches and an edge of 4 that is 8 + 3 * 22 + 4 = 78.
    if ((bits & (ColorPicker::showPreview | ColorPicker::showSliders | ColorPicker::showColourSpace)) == 0)
    {
        const int n = p.GetNumSwatches();
        height = 2 * edge;

        if ((bits & ColorPicker::showSwatches) != 0 && n > 0)
            height += (n + 7) / 8 * 22 + edge;

        if ((bits & ColorPicker::showCustomButton) != 0)
            height += edge + 24;
    }

    setSize (300, height + (resetButton.isVisible() ? resetBand : 0));
}

PopupColorPicker::~PopupColorPicker()
{
    colourValue.removeListener (this);

    if (auto* p = picker.getComponent())
    {
        p->removeChangeListener (this);
        p->onSwatchPicked = nullptr;
    }

    if (onClosed)
        onClosed();
}

juce::Colour PopupColorPicker::currentColour() const
{
    const auto text = colourValue.toString();
    return text.isEmpty() ? defaultColour : juce::Colour::fromString (text);
}

void PopupColorPicker::setColour (juce::Colour c)
{
    if (c == currentColour())
        return;

    // With a reset button, the default is stored as an empty value even when picked by hand.
    if (c == defaultColour && resetButton.isVisible())
        colourValue = juce::var();
    else
        colourValue = c.toString();
}

void PopupColorPicker::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (auto* p = picker.getComponent())
        setColour (p->GetCurrentColour());
}

void PopupColorPicker::valueChanged (juce::Value&)
{
    if (auto* p = picker.getComponent())
        p->SetCurrentColour (currentColour());
}

void PopupColorPicker::resized()
{
    auto* p = picker.getComponent();

    if (resetButton.isVisible())
    {
        if (p != nullptr)
            p->setBounds (0, 0, getWidth(), getHeight() - resetBand);

        resetButton.changeWidthToFitText (22);
        // The 22-pixel button sits in the 30-pixel band with 4 pixels above and below.
        resetButton.setTopLeftPosition (10, getHeight() - 26);
    }
    else if (p != nullptr)
    {
        p->setBounds (getLocalBounds());
    }
}

// The resize leads back to resized(), which gives the picker the size it already has, so the
// exchange ends there: a picker 400 high makes a box of 430, and 430 - 30 is 400 again.
void PopupColorPicker::childBoundsChanged (juce::Component* child)
{
    // The picker resizes itself on "Custom Color...": the box follows.
    if (child != nullptr && child == picker.getComponent())
        setSize (child->getWidth(), child->getHeight() + (resetButton.isVisible() ? resetBand : 0));
}
