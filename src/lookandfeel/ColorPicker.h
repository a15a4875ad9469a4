#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class ColourComponentSlider;

/** A colour chooser: a preview with the colour's hex text, a saturation/brightness square
    with a hue strip beside it, red/green/blue/alpha sliders, and optionally swatches and a
    "Custom Color..." button. Which parts show is set by option bits at run time; parts are
    made on first need and only hidden afterwards.

    Every change of the colour, by the user or by SetCurrentColour, is broadcast
    (asynchronously) to the change listeners. Message thread only.
*/
class ColorPicker  : public juce::Component,
                     public juce::ChangeBroadcaster
{
public:
    enum Options
    {
        showAlpha          = 0x01,   ///< alpha slider; without it every colour has alpha ff
        showPreview        = 0x02,
        editablePreview    = 0x04,   ///< read only when the preview is made, from the bits before
        showSliders        = 0x08,
        showColourSpace    = 0x10,   ///< the square and the hue strip
        showSwatches       = 0x20,
        oneClickSwatches   = 0x40,   ///< a click on a swatch picks it and calls onSwatchPicked
        showCustomButton   = 0x80
    };

    /** The bits of the full layout (alpha, preview, sliders, colour space). */
    static constexpr int defaultOptions = showAlpha | showPreview | showSliders | showColourSpace;
    /** What "Custom Color..." switches to, and the compact swatch layout it leaves. */
    static constexpr int customOptions = showPreview | showSliders | showColourSpace | showSwatches;
    static constexpr int compactOptions = showSwatches | oneClickSwatches | showCustomButton;

    explicit ColorPicker (int optionBits = defaultOptions, int edgeGap = 4, int innerEdge = 7);
    ~ColorPicker() override;

    //==============================================================================
    void ShowComponents (int optionBits);
    int getOptionBits() const noexcept      { return bits; }
    int getEdgeGap() const noexcept         { return edgeGap; }
    bool isAlphaShown() const noexcept      { return (bits & showAlpha) != 0; }

    /** Alpha becomes ff when alpha is not shown. Setting the colour it has already does nothing. */
    void SetCurrentColour (juce::Colour);
    juce::Colour GetCurrentColour() const;

    float getHue() const noexcept           { return hue; }
    float getSaturation() const noexcept    { return saturation; }
    float getBrightness() const noexcept    { return brightness; }

    /** Called after a swatch was picked in one-click mode or by a double click. */
    std::function<void (ColorPicker*)> onSwatchPicked;

    //==============================================================================
    /** Swatches for subclasses: none here. */
    virtual int GetNumSwatches() const                          { return 0; }
    virtual juce::Colour GetSwatchColour (int) const            { return juce::Colour (0xff000000); }
    virtual void SetSwatchColour (int, juce::Colour)            {}
    virtual juce::String GetSwatchTooltip (int) const           { return {}; }

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    class ColorPreviewComp;
    class ColorSpaceView;
    class HuePickerComp;
    class SwatchComponent;

    /** Null until their bit was first switched on. */
    ColorPreviewComp* getPreview() const noexcept       { return preview.get(); }
    ColorSpaceView* getColourSpace() const noexcept     { return colourSpace.get(); }
    HuePickerComp* getHueStrip() const noexcept         { return hueStrip.get(); }
    /** red, green, blue, alpha; null until the sliders exist. */
    juce::Slider* getSlider (int index) const;
    juce::TextButton& getCustomButton() noexcept        { return customButton; }
    int getNumSwatchComponents() const noexcept         { return (int) swatches.size(); }
    SwatchComponent* getSwatchComponent (int index) const;

private:
    juce::Colour colour { 0xffffffff };
    float hue = 0.0f, saturation = 0.0f, brightness = 1.0f;
    int bits = 0;
    int edgeGap = 4;
    int innerEdge = 7;

    std::vector<std::unique_ptr<ColourComponentSlider>> sliders;
    std::unique_ptr<ColorSpaceView> colourSpace;
    std::unique_ptr<HuePickerComp> hueStrip;
    std::unique_ptr<ColorPreviewComp> preview;
    std::vector<std::unique_ptr<SwatchComponent>> swatches;
    juce::TextButton customButton { "Custom Color..." };

    void recomputeHsb();
    void UpdateParts (bool send);
    void setColourFromSliders();
    /** The colour of hue, saturation and brightness with the current alpha; used by the
        square and the hue strip, which keep the hue that a grey colour would lose. */
    void setColourFromHsb (bool send);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorPicker)
};

//==============================================================================
/** The colour's hex text on a checkerboard of the colour. */
class ColorPicker::ColorPreviewComp  : public juce::Component
{
public:
    ColorPreviewComp (ColorPicker& owner, bool editable);
    ~ColorPreviewComp() override;

    void refresh();
    juce::Label& getLabel() noexcept            { return label; }
    juce::Colour getShownColour() const noexcept { return shown; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    ColorPicker& owner;
    juce::Colour shown { 0 };
    juce::Font font;
    int labelWidth = 0;
    juce::Label label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorPreviewComp)
};

/** Saturation left to right, brightness bottom to top, at the picker's hue. */
class ColorPicker::ColorSpaceView  : public juce::Component
{
public:
    ColorSpaceView (ColorPicker& owner, int edge);
    ~ColorSpaceView() override;

    void hueChanged();
    void placeMarker();
    juce::Component& getMarker() noexcept      { return *marker; }
    /** How often the shading was computed: only a hue change or a resize should cost one. */
    int getImageBuildCount() const noexcept    { return imageBuilds; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    ColorPicker& owner;
    float lastHue = 0.0f;
    const int edge;
    juce::Image image;
    int imageBuilds = 0;
    std::unique_ptr<juce::Component> marker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorSpaceView)
};

/** The vertical hue strip. */
class ColorPicker::HuePickerComp  : public juce::Component
{
public:
    HuePickerComp (ColorPicker& owner, int edge);
    ~HuePickerComp() override;

    juce::Component& getMarker() noexcept      { return *marker; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    ColorPicker& owner;
    const int edge;
    std::unique_ptr<juce::Component> marker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HuePickerComp)
};

class ColorPicker::SwatchComponent  : public juce::Button
{
public:
    SwatchComponent (ColorPicker& owner, int index);
    ~SwatchComponent() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    ColorPicker& owner;
    const int index;

    void pick();
    void menuResult (int result);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwatchComponent)
};
