/*
 * Works out where a timed region sits in a lane and paints its box. place() turns times into a box
 * and the part of the source that is in view; paint() fills a box, lets the caller draw into it,
 * then adds label and border. The functions share no state: everything comes in as arguments.
 */
#include "editor/LaneBoxPainter.h"


#include <cmath>

std::optional<LaneBoxPainter::Placement> LaneBoxPainter::place (juce::Range<double> visibleRange, float laneWidth, float laneHeight,
                                                                juce::Range<double> playbackRange, juce::Range<double> sourceRange)
{
    const auto S = visibleRange.getStart(), E = visibleRange.getEnd(), L = visibleRange.getLength();
    const auto W = (double) laneWidth;
    const auto ps = playbackRange.getStart(), pd = playbackRange.getLength();

    // Written as negations so that NaN lengths are refused too.
    if (! (L > 0.0) || ! (pd > 0.0))
        return std::nullopt;

    const auto x0 = (ps - S) * W / L;
    const auto x1 = (ps + pd - S) * W / L;

    if (x1 <= 0.0 || x0 >= W)
        return std::nullopt;

    const auto a = juce::jmax (S, ps);
    const auto b = juce::jmax (juce::jmin (ps + pd, E), a);

    if (a == b)
        return std::nullopt;

    // The box keeps the region's full width, while the source range covers only what is in view.
    // With 1000 px showing 10 to 30 s, playback from 5 to 15 s and a source of 0 to 20 s, the box
    // runs from -250 to 250, the ratio is 2 and the source range is 10 to 20 s.
    const auto ratio = sourceRange.getLength() / pd;
    const auto src0 = (a - ps) * ratio + sourceRange.getStart();
    const auto src1 = juce::jmax ((b - ps) * ratio + sourceRange.getStart(), src0);

    return Placement { { (float) x0, 0.0f, (float) (x1 - x0), laneHeight }, { src0, src1 } };
}

//==============================================================================
juce::Colour LaneBoxPainter::textColourFor (juce::Colour fill)
{
    const auto r = fill.getFloatRed(), g = fill.getFloatGreen(), b = fill.getFloatBlue();
    // The weights add up to 1, so white gives 1. Pure green gives about 0.83 and takes black text;
    // pure red gives about 0.49 and takes white.
    const auto brightness = std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
    return brightness >= 0.5f ? juce::Colour (0xff000000) : juce::Colour (0xffffffff);
}

juce::Rectangle<int> LaneBoxPainter::toIntegerBox (juce::Rectangle<float> box)
{
    const auto x = juce::roundToInt (box.getX()), y = juce::roundToInt (box.getY());
    // Rounds both edges rather than the width, so boxes that share an edge still meet. From 10.4
    // to 15.7 becomes 10 to 16, 6 wide, where the width of 5.3 alone would round to 5.
    return { x, y, juce::roundToInt (box.getRight()) - x, juce::roundToInt (box.getBottom()) - y };
}

bool LaneBoxPainter::paint (juce::Graphics& g, juce::Rectangle<float> box, juce::Rectangle<int> laneBounds,
                            const Style& style, const std::function<void (const Content&)>& drawContent)
{
    // Outside the area being redrawn, drawContent is not called at all.
    if (! g.clipRegionIntersects (box.getSmallestIntegerContainer()))
        return false;

    const auto integerBox = toIntegerBox (box);
    const auto textColour = textColourFor (style.fill);

    g.setColour (style.fill);
    g.fillRect (box);

    const auto visible = box.getIntersection (laneBounds.toFloat());

    // Runs after the fill and before the label and border, which therefore stay on top of the
    // content.
    if (drawContent != nullptr)
        drawContent ({ g, integerBox, visible, textColour });

    if (style.label.isNotEmpty())
    {
        // A little inside the border, so the outline never cuts the first letter.
        g.setColour (textColour);
        g.setFont (juce::FontOptions (labelHeight));
        g.drawText (style.label, integerBox.reduced (3, 2), juce::Justification::topLeft, true);
    }

    if (style.selected)
    {
        g.setColour (style.selectedBorder);
        g.drawRect (integerBox, 2);
    }
    else
    {
        g.setColour (style.border);
        g.drawRect (integerBox, 1);
    }

    return true;
}
