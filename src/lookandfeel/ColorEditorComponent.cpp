/*
 * Shows a colour held as text in a juce::Value and opens a call-out box to edit it. A click goes
 * through showPopupIfNotActive, which posts a message that runs showPopup; the popup is given the
 * shared value and the borrowed picker, and a changed value comes back through valueChanged. Safe
 * pointers guard the callbacks that may arrive after the swatch is gone.
 */
#include "lookandfeel/ColorEditorComponent.h"

#include "lookandfeel/ColorPicker.h"
#include "lookandfeel/PopupColorPicker.h"

ColorEditorComponent::ColorEditorComponent (juce::Value& value, juce::Colour defaultC, bool canReset,
                                            std::unique_ptr<ColorPicker> p, juce::UndoManager* um)
    : undoManager (um), defaultColour (defaultC), canResetToDefault (canReset), picker (std::move (p))
{
    // Shares the caller's value source instead of copying its content, so changes are seen on both
    // sides. The listener is added afterwards so that this switch does not call back during
    // construction.
    colourValue.referTo (value);
    colourValue.addListener (this);
    lastColour = currentColour();
}

ColorEditorComponent::~ColorEditorComponent()
{
    colourValue.removeListener (this);

    // The box lives on the desktop and outlasts us; it must not keep showing our picker.
    if (auto* b = box.getComponent())
        b->dismiss();
}

juce::Colour ColorEditorComponent::currentColour() const
{
    // The text is read as a 32-bit ARGB number: "ff336699" is opaque, while "336699" has alpha 0
    // and is fully transparent.
    const auto text = colourValue.toString();
    return text.isEmpty() ? defaultColour : juce::Colour::fromString (text);
}

juce::String ColorEditorComponent::getShownText() const
{
    return currentColour().toDisplayString (true);
}

void ColorEditorComponent::paint (juce::Graphics& g)
{
    if (! isEnabled())
    {
        g.fillAll (juce::Colour (0xff555555));
        return;
    }

    const auto c = currentColour();
    g.fillCheckerBoard (getLocalBounds().toFloat(), 10.0f, 10.0f,
                        juce::Colour (0xffdddddd).overlaidWith (c), juce::Colour (0xffffffff).overlaidWith (c));

    g.setFont (juce::FontOptions ((float) getHeight() * 0.6f, juce::Font::bold));
    // The contrast is taken against the colour as it looks over white, so text on a nearly
    // transparent colour comes out dark.
    g.setColour (juce::Colours::white.overlaidWith (c).contrasting (1.0f));
    g.drawFittedText (getShownText(), getLocalBounds().reduced (2, 1), juce::Justification::centred, 1);
}

void ColorEditorComponent::valueChanged (juce::Value&)
{
    const auto c = currentColour();

    // Compares colours, not text: going from empty to the default's own hex text needs no repaint.
    if (c != lastColour)
    {
        lastColour = c;
        repaint();
    }
}

void ColorEditorComponent::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled() || e.mods.isRightButtonDown())
        return;

    // Starts a fresh transaction so that the coming edits are not undone together with earlier
    // ones.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();

    showPopupIfNotActive();
}

void ColorEditorComponent::showPopupIfNotActive()
{
    if (popupActive)
        return;

    // Set before the message is posted, so a second click that arrives before the popup exists is
    // ignored.
    popupActive = true;
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<ColorEditorComponent> (this)]
    {
        if (auto* editor = safeThis.getComponent())
            editor->showPopup();
    });
}

void ColorEditorComponent::showPopup()
{
    popupActive = true;

    if (compactPicker)
        picker->ShowComponents (ColorPicker::compactOptions);

    auto popup = std::make_unique<PopupColorPicker> (colourValue, defaultColour, canResetToDefault, *picker);
    const juce::Component::SafePointer<ColorEditorComponent> safeThis (this);

    popup->onClosed = [safeThis]
    {
        if (auto* editor = safeThis.getComponent())
        {
            editor->popupActive = false;
            editor->box = nullptr;
        }
    };
    popup->onHideRequest = [safeThis]
    {
        if (auto* editor = safeThis.getComponent())
            editor->hidePopup();
    };

    // With no parent component the box goes on the desktop, hence the screen bounds. JUCE's box
    // owns the popup and deletes itself, so only a safe pointer to it is kept.
    box = &juce::CallOutBox::launchAsynchronously (std::move (popup), getScreenBounds(), nullptr);
}

void ColorEditorComponent::hidePopup()
{
    if (! popupActive)
        return;

    popupActive = false;
    // Waits for a later message, so a hide request made by the popup returns to it before the box
    // is dismissed.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<ColorEditorComponent> (this)]
    {
        if (auto* editor = safeThis.getComponent())
            if (auto* b = editor->box.getComponent())
                b->dismiss();
    });
}
