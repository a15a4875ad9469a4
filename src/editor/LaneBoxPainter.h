#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

/** How both kinds of lane draw their boxes: a host region in ARA mode, a captured clip without
    ARA. Where a box lies in the lane and which part of its audio shows, and the box itself:
    fill, waveform or message, name and border. Message thread only; stateless. */
struct LaneBoxPainter
{
    /** A box's place in a lane of the given size. */
    struct Placement
    {
        juce::Rectangle<float> box;          // the whole box, also where it lies outside the lane
        juce::Range<double> sourceRange;     // seconds of the box's audio that are visible
    };

    /** Where a box that plays sourceRange of its audio over playbackRange of song time lies,
        with visibleRange (song seconds) spread over the lane's width. Nothing when no part of
        it is visible, when it has no duration or when the visible range is empty: the box's
        renderer should then let go of its source. */
    static std::optional<Placement> place (juce::Range<double> visibleRange, float laneWidth, float laneHeight,
                                           juce::Range<double> playbackRange, juce::Range<double> sourceRange);

    //==============================================================================
    struct Style
    {
        juce::Colour fill;
        juce::String label;
        bool selected = false;
        juce::Colour selectedBorder;   // 2 px when selected
        juce::Colour border;           // 1 px otherwise
    };

    /** What the box's middle shows, drawn after the fill and before the name and border. */
    struct Content
    {
        juce::Graphics& g;
        juce::Rectangle<int> integerBox;
        juce::Rectangle<float> visible;   // the box within the lane; may be empty
        juce::Colour textColour;
    };

    /** Paints the box into a lane of laneBounds. False, drawing nothing, when the graphics'
        clip region misses the box. */
    static bool paint (juce::Graphics&, juce::Rectangle<float> box, juce::Rectangle<int> laneBounds,
                       const Style&, const std::function<void (const Content&)>& drawContent);

    //==============================================================================
    /** Black on bright fills, white on dark ones, by perceived brightness. */
    static juce::Colour textColourFor (juce::Colour fill);
    /** Each edge to the nearest whole pixel. */
    static juce::Rectangle<int> toIntegerBox (juce::Rectangle<float>);
    /** A host colour as a fill: its red, green and blue, opaque. */
    static juce::Colour opaque (juce::Colour c)   { return c.withAlpha ((juce::uint8) 255); }

    static constexpr float labelHeight = 12.0f;
};
