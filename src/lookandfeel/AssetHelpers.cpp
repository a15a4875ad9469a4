/*
 * Recolours vector icons in place, strokes the small chevron and builds alert icons from embedded
 * SVG text. Restyling walks the drawable tree with VisitDrawables and passes the fill and stroke
 * of each path through restyled; drawables that are not paths keep their colours. No state is kept
 * between calls.
 */
#include "lookandfeel/AssetHelpers.h"
#include "lookandfeel/LookAndFeelGeometry.h"

#include "ZanticBinaryData.h"

namespace
{
juce::FillType restyled (const juce::FillType& fill, juce::Colour colour, float mix, float alpha)
{
    // A fully transparent colour is how a drawing says "no fill" (SVG's fill="none"): tinting it
    // would fill an outline icon solid.
    if (! fill.isColour() || fill.colour.getAlpha() == 0)
        return fill;

    // The mix comes first, then the alpha factor: with mix 1 and alpha 0.5, an opaque target
    // colour ends at alpha 0.5. The clamp keeps a factor above 1 within the range withAlpha
    // accepts.
    const auto moved = fill.colour.interpolatedWith (colour, mix);
    return juce::FillType (moved.withAlpha (juce::jlimit (0.0f, 1.0f, moved.getFloatAlpha() * alpha)));
}
} // namespace

void AssetHelpers::VisitDrawables (juce::Drawable& root, const std::function<void (juce::Drawable&)>& fn)
{
    jassert (fn);

    // The loop runs over the composite's live child list, so fn must not add or remove siblings of
    // the drawable it is given.
    if (auto* composite = dynamic_cast<juce::DrawableComposite*> (&root))
        for (auto* child : composite->getChildren())
            if (auto* drawable = dynamic_cast<juce::Drawable*> (child))
                VisitDrawables (*drawable, fn);

    fn (root);
}

void AssetHelpers::ApplyToggleStyle (juce::Drawable& drawable, juce::Colour colour, float opacity, float mix, float alpha)
{
    // Scales the opacity already there, so the 0.85 of a toggled icon survives the default of 1.
    // Repeated calls compound: 0.85 with 0.5 gives 0.425.
    drawable.setAlpha (drawable.getAlpha() * opacity);

    VisitDrawables (drawable, [&] (juce::Drawable& d)
    {
        if (auto* path = dynamic_cast<juce::DrawablePath*> (&d))
        {
            // setFill repaints only when the fill really changes.
            path->setFill (restyled (path->getFill(), colour, mix, alpha));
            path->setStrokeFill (restyled (path->getStrokeFill(), colour, mix, alpha));
        }
    });
}

void AssetHelpers::drawDownChevron (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto points = LookAndFeelGeometry::downChevron (area);
    juce::Path chevron;
    chevron.startNewSubPath (points[0]);
    chevron.lineTo (points[1]);
    chevron.lineTo (points[2]);
    g.strokePath (chevron, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

std::unique_ptr<juce::Drawable> AssetHelpers::createAlertIcon (juce::MessageBoxIconType type)
{
    namespace bd = ZanticBinaryData;
    const char* svg = nullptr;
    int size = 0;

    switch (type)
    {
        case juce::MessageBoxIconType::WarningIcon:  svg = bd::alert_warning_svg;  size = bd::alert_warning_svgSize;  break;
        case juce::MessageBoxIconType::QuestionIcon:
        case juce::MessageBoxIconType::InfoIcon:     svg = bd::alert_question_svg; size = bd::alert_question_svgSize; break;
        case juce::MessageBoxIconType::NoIcon:       return nullptr;
    }

    // Text that does not parse gives null too, so callers have to check the result even for types
    // that have an icon.
    if (auto xml = juce::parseXML (juce::String::fromUTF8 (svg, size)))
        return juce::Drawable::createFromSVG (*xml);

    return nullptr;
}
