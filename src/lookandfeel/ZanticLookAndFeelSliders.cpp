/*
 * Paints linear sliders, rotary knobs and scroll bars, and arranges a slider's knob and value box.
 * The "sensitivityReadout" property is read afresh by each method that needs it, and switches the
 * layout, the value box colours and the focus ring together. The value box takes its colours when
 * it is created, so the property should be set before that; setting it later leaves an existing
 * box as it was. Positions for the rotary knob, the readout and the scroll bar thumb come from the
 * geometry helpers, and the code here only paints them.
 */
#include "lookandfeel/LookAndFeelGeometry.h"
#include "lookandfeel/ZanticLookAndFeel.h"

namespace geometry = LookAndFeelGeometry;

namespace
{
bool isReadout (const juce::Slider& slider)
{
    // A slider without the property counts as an ordinary one.
    return slider.getProperties().getWithDefault ("sensitivityReadout", false);
}

// Angles are in radians, clockwise from 12 o'clock as in JUCE's rotary parameters, so they can be
// passed on unchanged.
juce::Path arc (juce::Point<float> centre, float radius, float from, float to)
{
    juce::Path p;
    p.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    return p;
}
} // namespace

void ZanticLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                          juce::Slider& slider)
{
    // Bar styles fill their whole area instead of having a track and thumb, so the inherited
    // drawing handles them.
    if (slider.isBar())
        return LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);

    const auto fade = slider.isEnabled() ? 1.0f : 0.5f;
    const auto track = slider.findColour (juce::Slider::trackColourId);
    const auto thumb = slider.findColour (juce::Slider::thumbColourId).withMultipliedAlpha (fade);
    const bool horizontal = slider.isHorizontal();
    const bool twoValues = style == juce::Slider::TwoValueVertical || style == juce::Slider::TwoValueHorizontal;
    const bool threeValues = style == juce::Slider::ThreeValueVertical || style == juce::Slider::ThreeValueHorizontal;
    // A quarter of the slider's thickness, at most 6: a horizontal slider 16 high gets a track of
    // 4, and from 24 up it stays at 6.
    const auto trackWidth = juce::jmin (6.0f, (horizontal ? (float) height : (float) width) * 0.25f);
    const juce::PathStrokeType stroke (trackWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    // A vertical slider starts at the bottom and ends at the top, so the coloured part grows
    // upwards.
    const juce::Point<float> start (horizontal ? (float) x : (float) x + (float) width * 0.5f,
                                    horizontal ? (float) y + (float) height * 0.5f : (float) (height + y));
    const juce::Point<float> end (horizontal ? (float) (width + x) : start.x, horizontal ? start.y : (float) y);
    auto along = [&] (float pos) { return horizontal ? juce::Point<float> (pos, start.y) : juce::Point<float> (start.x, pos); };

    juce::Path background;
    background.startNewSubPath (start);
    background.lineTo (end);
    g.setColour (track.darker (0.9f));
    g.strokePath (background, stroke);

    // One value colours the track from its start to the thumb, two values from minimum to maximum.
    // With three, the colour runs from the minimum to the current value only: positions 20, 50 and
    // 80 colour 20 to 50.
    const auto minPoint = twoValues || threeValues ? along (minSliderPos) : start;
    const auto maxPoint = twoValues || threeValues ? along (maxSliderPos) : along (sliderPos);
    const auto thumbPoint = threeValues ? along (sliderPos) : maxPoint;

    juce::Path value;
    value.startNewSubPath (minPoint);
    value.lineTo (thumbPoint);
    g.setColour (track.withMultipliedAlpha (fade));
    g.strokePath (value, stroke);

    // A two-value slider has no current value to mark; its ends are shown by the pointers below.
    if (! twoValues)
    {
        const auto thumbSize = (float) getSliderThumbRadius (slider);
        g.setColour (thumb);
        g.fillEllipse (juce::Rectangle<float> (thumbSize, thumbSize).withCentre (thumbPoint));
    }

    if (twoValues || threeValues)
    {
        const auto size = (horizontal ? (float) height : (float) width);
        const auto sr = juce::jmin (trackWidth, size * 0.4f);

        // The two pointers sit on opposite sides of the track so they stay apart when both values
        // meet. In a slider 40 high at y 0, with a track of 6, each is 12 in size: the minimum
        // covers 8 to 20 and the maximum 20 to 32. The limits keep them inside a narrow slider.
        if (horizontal)
        {
            drawPointer (g, minSliderPos - sr, juce::jmax (0.0f, (float) y + (float) height * 0.5f - trackWidth * 2.0f),
                         trackWidth * 2.0f, thumb, 2);
            drawPointer (g, maxSliderPos - trackWidth, juce::jmin ((float) (y + height) - trackWidth * 2.0f, (float) y + (float) height * 0.5f),
                         trackWidth * 2.0f, thumb, 4);
        }
        else
        {
            drawPointer (g, juce::jmax (0.0f, (float) x + (float) width * 0.5f - trackWidth * 2.0f), minSliderPos - trackWidth,
                         trackWidth * 2.0f, thumb, 1);
            drawPointer (g, juce::jmin ((float) (x + width) - trackWidth * 2.0f, (float) x + (float) width * 0.5f), maxSliderPos - sr,
                         trackWidth * 2.0f, thumb, 3);
        }
    }
}

void ZanticLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float startAngle, float endAngle, juce::Slider& slider)
{
    const auto knob = geometry::rotary ({ x, y, width, height });

    if (! knob.isDrawn())
        return;

    const bool enabled = slider.isEnabled();
    const auto fade = enabled ? 1.0f : 0.4f;
    const auto c = knob.centre;
    const auto A = knob.arcRadius, L = knob.lineWidth;
    const auto angle = geometry::rotaryAngle (sliderPos, startAngle, endAngle);
    const juce::PathStrokeType arcStroke (L, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    g.setColour (slider.findColour (textColourId).withMultipliedAlpha (0.55f * fade));

    // Five marks with both ends included, hence the division by 4: a sweep of 4.8 radians puts
    // them 1.2 apart.
    for (int i = 0; i <= 4; ++i)
    {
        const auto t = startAngle + (float) i * (endAngle - startAngle) / 4.0f;
        // The arc's stroke reaches half a line width beyond its radius, so the marks clear it.
        // With a radius of 20 and a line of 4, the stroke ends at 22 and the marks run from 25 to
        // 28.5.
        g.drawLine ({ geometry::pointOnCircle (c, A + L + 1.0f, t), geometry::pointOnCircle (c, A + L + 3.5f, t) }, 1.0f);
    }

    g.setColour (slider.findColour (juce::Slider::rotarySliderOutlineColourId).withMultipliedAlpha (fade));
    g.strokePath (arc (c, A, startAngle, endAngle), arcStroke);

    // At the start angle the arc has no length, and its rounded ends could still leave a dot, so
    // nothing is drawn.
    if (angle != startAngle)
    {
        g.setColour (slider.findColour (juce::Slider::rotarySliderFillColourId).withMultipliedAlpha (fade));
        g.strokePath (arc (c, A, startAngle, angle), arcStroke);
    }

    // Painted after the arcs, so the knob lies on top wherever they meet.
    const auto face = juce::Rectangle<float> (knob.knobDiameter, knob.knobDiameter).withCentre (c);
    auto base = slider.findColour (controlColourId).darker (0.18f);

    // Counts the mouse over child components too, so pointing at the value box also lights up the
    // knob.
    if (enabled && slider.isMouseOver (true))
        base = base.brighter (0.08f);

    g.setGradientFill (juce::ColourGradient::vertical (base.brighter (0.06f), face.getY(), base, face.getBottom()));
    g.fillEllipse (face);
    g.setColour (slider.findColour (windowBackgroundColourId));
    g.drawEllipse (face.expanded (1.0f), 1.0f);
    g.setColour (slider.findColour (outlineColourId));
    g.drawEllipse (face, 1.0f);

    g.setColour (slider.findColour (textColourId).withMultipliedAlpha (fade));
    // The pointer is measured from the arc radius, not the knob's size: a radius of 20 gives a
    // line from about 7.9 to 13.9 from the centre. Changing the knob's proportions may need these
    // factors changed too.
    g.drawLine ({ geometry::pointOnCircle (c, 0.3936f * A, angle), geometry::pointOnCircle (c, 0.697f * A, angle) }, 2.0f);

    // Focus in a child such as the value box counts as well. The ring lies just outside the
    // window-coloured ring drawn above.
    if (! isReadout (slider) && enabled && slider.hasKeyboardFocus (true))
    {
        g.setColour (slider.findColour (focusColourId));
        g.drawEllipse (face.expanded (2.0f), 1.0f);
    }
}

// The inherited method creates the label and the slider takes ownership of it; this one only
// recolours it. The colours are resolved here and stored on the label, so they don't follow a
// later change to the slider's colours.
juce::Label* ZanticLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = LookAndFeel_V4::createSliderTextBox (slider);

    if (isReadout (slider))
    {
        label->setColour (juce::Label::textColourId, slider.findColour (accentColourId));
        label->setColour (juce::Label::textWhenEditingColourId, slider.findColour (textColourId));
        label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    }

    return label;
}

// For a readout only the slider's size counts; its text box position and text box size settings
// are ignored.
juce::Slider::SliderLayout ZanticLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    if (! isReadout (slider))
        return LookAndFeel_V4::getSliderLayout (slider);

    const auto layout = geometry::readout (slider.getWidth(), slider.getHeight());
    juce::Slider::SliderLayout result;
    result.sliderBounds = layout.knob;
    result.textBoxBounds = layout.valueBox;
    return result;
}

void ZanticLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                       bool vertical, int thumbStart, int thumbSize, bool isMouseOver, bool isMouseDown)
{
    const auto thumb = geometry::scrollbarThumb (vertical, x, y, width, height, thumbStart, thumbSize);

    // Without a thumb nothing is painted at all, as this style has no track.
    if (thumb.isEmpty())
        return;

    auto colour = bar.findColour (juce::ScrollBar::thumbColourId);

    // Pressed is tested first because the mouse is usually over the bar as well.
    if (isMouseDown)
        colour = colour.brighter (0.18f);
    else if (isMouseOver)
        colour = colour.brighter (0.1f);

    if (! bar.isEnabled())
        colour = colour.withMultipliedAlpha (0.4f);

    g.setColour (colour);
    g.fillRoundedRectangle (thumb, geometry::pillCorner (thumb));
}
