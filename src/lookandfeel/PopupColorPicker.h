#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class ColorPicker;

/** The content of a colour editor's call-out box: the editor's picker, kept in step with the
    colour value both ways, and optionally a "Reset to Default" button.

    Borrows the picker, which may be deleted first (its editor closing while the box is
    open): it is reached only through a safe pointer. Message thread only.
*/
class PopupColorPicker  : public juce::Component,
                          private juce::ChangeListener,
                          private juce::Value::Listener
{
public:
    PopupColorPicker (juce::Value& colourValue, juce::Colour defaultColour, bool canResetToDefault, ColorPicker&);
    ~PopupColorPicker() override;

    std::function<void()> onClosed;
    /** Called when the picker reports a picked swatch. */
    std::function<void()> onHideRequest;

    juce::Colour currentColour() const;
    void setColour (juce::Colour);

    void resized() override;
    void childBoundsChanged (juce::Component*) override;

private:
    juce::Component::SafePointer<ColorPicker> picker;
    juce::TextButton resetButton { "Reset to Default" };
    juce::Value colourValue;
    juce::Colour defaultColour;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void valueChanged (juce::Value&) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupColorPicker)
};
