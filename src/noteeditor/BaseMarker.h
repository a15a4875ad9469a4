#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A draggable marker of the ruler's loop strip, shaped by its outline path: clicks outside
    the outline fall through. Hands its mouse events to a callback while it is enabled.
    Message thread only. */
class BaseMarker  : public juce::Component
{
public:
    /** What the owner of the markers does with their gestures. */
    struct LoopMarkerEventCallback
    {
        virtual ~LoopMarkerEventCallback() = default;
        virtual void markerMouseDown (BaseMarker*, const juce::MouseEvent&) = 0;
        virtual void markerMouseDrag (BaseMarker*, const juce::MouseEvent&) = 0;
        virtual void markerMouseUp (BaseMarker*, const juce::MouseEvent&) = 0;
        virtual void markerDoubleClicked (BaseMarker*, const juce::MouseEvent&) = 0;
    };

    explicit BaseMarker (LoopMarkerEventCallback* callback);   // not owned

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void resized() override;

    const juce::Path& getOutline() const noexcept   { return outline; }

protected:
    virtual void CreateMarkerPath (juce::Rectangle<float> bounds, juce::Path& pathToFill) = 0;

    juce::Path outline;

private:
    LoopMarkerEventCallback* callback;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BaseMarker)
};

//==============================================================================
/** The begin or end handle of the loop: a pentagon pointing down, black edged. */
class LoopPointMarker  : public BaseMarker
{
public:
    static constexpr int handleWidth = 13;

    LoopPointMarker (LoopMarkerEventCallback*, juce::Colour fill);

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::Path inner;
    juce::Colour fillColour;

    void CreateMarkerPath (juce::Rectangle<float>, juce::Path&) override;
};

//==============================================================================
/** The bar between the loop's handles; dragging it moves the loop. */
class LoopCenterMarker  : public BaseMarker
{
public:
    LoopCenterMarker (LoopMarkerEventCallback*, juce::Colour fill);

    void paint (juce::Graphics&) override;

private:
    juce::Colour fillColour;
    const int bottomInset = 6;
    juce::Rectangle<float> bar;

    void CreateMarkerPath (juce::Rectangle<float>, juce::Path&) override;
};
