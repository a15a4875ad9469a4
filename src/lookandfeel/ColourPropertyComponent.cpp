/*
 * Hosts a colour editor bound to the caller's value in a property row with a preferred height of
 * 25, letting the look and feel decide which part of the row it fills.
 */
#include "lookandfeel/ColourPropertyComponent.h"

#include "lookandfeel/ColorPicker.h"

ColourPropertyComponent::ColourPropertyComponent (const juce::String& name, juce::Value& value, juce::Colour defaultColour,
                                                  std::unique_ptr<ColorPicker> picker)
    : juce::PropertyComponent (name, 25), editor (value, defaultColour, false, std::move (picker))
{
    addAndMakeVisible (editor);
}

ColourPropertyComponent::~ColourPropertyComponent() = default;

void ColourPropertyComponent::resized()
{
    editor.setBounds (getLookAndFeel().getPropertyComponentContentPosition (*this));
}
