#pragma once

#include "lookandfeel/ColorEditorComponent.h"

/** A property row whose content is a colour swatch opening a colour picker. Message thread only. */
class ColourPropertyComponent  : public juce::PropertyComponent
{
public:
    ColourPropertyComponent (const juce::String& name, juce::Value& valueToControl, juce::Colour defaultColour,
                             std::unique_ptr<ColorPicker>);
    ~ColourPropertyComponent() override;

    ColorEditorComponent& getEditor() noexcept   { return editor; }

    void resized() override;
    void refresh() override {}

private:
    ColorEditorComponent editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColourPropertyComponent)
};
