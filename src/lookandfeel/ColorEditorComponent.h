#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ColorPicker;

/** A colour swatch showing the colour's hex text; a click opens the colour picker in a
    call-out box. The controlled value holds the colour as hex text (empty: the default).

    Owns the picker, which every popup borrows. Message thread only.
*/
class ColorEditorComponent  : public juce::Component,
                              private juce::Value::Listener
{
public:
    ColorEditorComponent (juce::Value& valueToControl, juce::Colour defaultColour, bool canResetToDefault,
                          std::unique_ptr<ColorPicker>, juce::UndoManager* = nullptr);
    ~ColorEditorComponent() override;

    juce::Colour currentColour() const;
    /** The text the swatch shows: eight upper-case hex digits, alpha first. */
    juce::String getShownText() const;

    void showPopup();
    void hidePopup();
    void showPopupIfNotActive();
    bool isPopupActive() const noexcept    { return popupActive; }
    juce::CallOutBox* getBox() const       { return box.getComponent(); }
    ColorPicker& getPicker() noexcept      { return *picker; }

    /** Switches the picker to its swatch layout before each popup. */
    bool compactPicker = false;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    juce::UndoManager* undoManager;   // not owned; may be null
    juce::Value colourValue;
    juce::Colour lastColour;
    juce::Colour defaultColour;
    bool canResetToDefault = false;
    std::unique_ptr<ColorPicker> picker;
    bool popupActive = false;
    juce::Component::SafePointer<juce::CallOutBox> box;

    void valueChanged (juce::Value&) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorEditorComponent)
};
