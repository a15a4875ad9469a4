#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** Restyles icon drawables at run time, so one monochrome icon follows the theme and the
    toggle state of its button, and draws the small down chevron of combo boxes and menu
    buttons. Message thread. */
struct AssetHelpers
{
    /** Calls fn on every drawable of the tree, depth first: a composite's children (in child
        order) before the composite itself. fn must not be empty. */
    static void VisitDrawables (juce::Drawable& root, const std::function<void (juce::Drawable&)>& fn);

    /** Multiplies the drawable's opacity by opacity, then moves every plain-colour fill and
        stroke of its paths by mix toward colour and multiplies the result's alpha by alpha.
        Gradient and image fills stay, and so do fully transparent ones (no fill or no stroke).
        With 1, 1, 1 every solid colour becomes colour. */
    static void ApplyToggleStyle (juce::Drawable&, juce::Colour colour, float opacity = 1.0f,
                                  float mix = 1.0f, float alpha = 1.0f);

    /** Strokes an 8 x 4 chevron, 1.5 px, centred in the area, in the current colour. */
    static void drawDownChevron (juce::Graphics&, juce::Rectangle<float> area);

    /** The alert icon for the type (black paths in a 24-unit view box); null for NoIcon. The
        information icon is the question icon. */
    static std::unique_ptr<juce::Drawable> createAlertIcon (juce::MessageBoxIconType);
};
