#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** A button that draws an SVG icon over the look and feel's button background. The icon's
    paths are tinted with the theme's toolbar text colour whenever the look and feel changes,
    so one monochrome drawing follows every theme. Message thread. */
class SvgButton2  : public juce::Button
{
public:
    /** svgData may be null; data that does not parse leaves the button without an icon. */
    SvgButton2 (const juce::String& buttonName, const void* svgData, size_t svgSize);

    bool hasIcon() const noexcept   { return drawable != nullptr; }
    juce::Rectangle<float> getIconArea() const noexcept   { return iconArea; }

    void resized() override;
    void lookAndFeelChanged() override;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    std::unique_ptr<juce::Drawable> drawable;
    juce::Rectangle<float> iconArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvgButton2)
};
