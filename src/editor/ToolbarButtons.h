#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A toolbar button that shows a short text instead of an icon (the "DAW" switch); with
    useAccent the text takes the theme's accent. A toggling button that is off is dimmed. */
class TextToolbarButton  : public juce::ToolbarButton
{
public:
    TextToolbarButton (int itemId, const juce::String& text, bool clickToggles, const juce::String& tooltip,
                       int width, bool useAccent);

    bool getToolbarItemSizes (int depth, bool vertical, int& preferred, int& minSize, int& maxSize) override;
    void paintButtonArea (juce::Graphics&, int width, int height, bool isMouseOver, bool isMouseDown) override;

protected:
    const int width;
    const bool useAccent;
};

//==============================================================================
/** The non-ARA capture switch: a red dot and "Capture Audio", or "Stop Capture" while on. */
class CaptureAudioToolbarButton  : public TextToolbarButton
{
public:
    static constexpr int itemId = 2;

    CaptureAudioToolbarButton();

    void paintButtonArea (juce::Graphics&, int width, int height, bool isMouseOver, bool isMouseDown) override;

    /** The dot's colour for the toggle state (kept when disabled). */
    static juce::Colour dotColour (bool capturing);
    /** The text's colour: the toolbar text colour, or a darkened grey of it when disabled. */
    static juce::Colour textColour (juce::Colour toolbarText, bool enabled);
};

//==============================================================================
/** A toolbar button with an icon (or, without one, a short accent text such as "Qs").

    The icon sits centred in a box of at most preferredWidth x preferredHeight inside JUCE's
    content area. With re-tinting on, the icon's tint follows the look and feel's accent on
    every theme change; the normal image of a button that is dimmed when off keeps its dimming.
    Owns both images. Message thread only.
*/
class ButtonToolbarItemComponent  : public juce::ToolbarButton
{
public:
    ButtonToolbarItemComponent (int itemId, const juce::String& buttonText, std::unique_ptr<juce::Drawable> normalImage,
                                std::unique_ptr<juce::Drawable> toggledImage, int size);

    void setPreferredIconSize (int w, int h)   { preferredWidth = w; preferredHeight = h; resized(); }
    /** The colour the icon was drawn in; re-tinting replaces exactly this colour. */
    void setTintColour (juce::Colour c)        { tintColour = c; }
    void setDimWhenOff (bool dim)              { dimWhenOff = dim ? 1.0f : 0.0f; }
    /** Switches re-tinting on and applies it once. */
    void enableRetint();

    juce::Colour getTintColour() const noexcept     { return tintColour; }
    juce::Drawable* getNormalImage() const noexcept  { return normal; }
    juce::Drawable* getToggledImage() const noexcept { return toggled; }
    const juce::String& getText() const noexcept     { return text; }

    bool getToolbarItemSizes (int depth, bool vertical, int& preferred, int& minSize, int& maxSize) override;
    void paintButtonArea (juce::Graphics&, int width, int height, bool isMouseOver, bool isMouseDown) override;
    void resized() override;
    void buttonStateChanged() override;
    void enablementChanged() override;
    void lookAndFeelChanged() override;
    void parentHierarchyChanged() override;

    /** Each of red, green and blue times 5/7, alpha kept: the look of a button that is off. */
    static juce::Colour dimmed (juce::Colour);

private:
    juce::String text;
    juce::Drawable* normal = nullptr;    // owned by the base
    juce::Drawable* toggled = nullptr;   // owned by the base
    juce::Colour tintColour { juce::Colours::white };
    float dimWhenOff = 0.0f;
    bool retint = false;
    int preferredWidth, preferredHeight;

    struct Images
    {
        std::unique_ptr<juce::Drawable> normal, toggled;
        juce::Drawable* normalView = nullptr;
        juce::Drawable* toggledView = nullptr;
    };

    static Images takeImages (std::unique_ptr<juce::Drawable>, std::unique_ptr<juce::Drawable>);
    ButtonToolbarItemComponent (int itemId, const juce::String& buttonText, Images, int size);

    void fitImages();
    void applyRetint();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonToolbarItemComponent)
};
