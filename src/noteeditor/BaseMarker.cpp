/*
 * Passes mouse gestures on a marker to its callback and keeps the path that serves as its click
 * area. On each resize the base class has the subclass rebuild that path through
 * CreateMarkerPath(), so hitTest() follows the current size. The handle adds a second, smaller
 * path for its coloured fill, while the bar keeps a rectangle that paint() reuses.
 */
#include "noteeditor/BaseMarker.h"

BaseMarker::BaseMarker (LoopMarkerEventCallback* eventCallback)
    : callback (eventCallback)
{
    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
}

void BaseMarker::mouseDown (const juce::MouseEvent& e)
{
    if (isEnabled() && callback != nullptr)
        callback->markerMouseDown (this, e);
}

void BaseMarker::mouseDrag (const juce::MouseEvent& e)
{
    if (isEnabled() && callback != nullptr)
        callback->markerMouseDrag (this, e);
}

void BaseMarker::mouseUp (const juce::MouseEvent& e)
{
    if (isEnabled() && callback != nullptr)
        callback->markerMouseUp (this, e);
}

void BaseMarker::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (isEnabled() && callback != nullptr)
        callback->markerDoubleClicked (this, e);
}

bool BaseMarker::hitTest (int x, int y)
{
    return outline.contains ((float) x, (float) y);
}

void BaseMarker::resized()
{
    // CreateMarkerPath() appends to the path it is given; without the clear, shapes of former
    // sizes would still take clicks.
    outline.clear();
    CreateMarkerPath (getLocalBounds().toFloat(), outline);
}

//==============================================================================
LoopPointMarker::LoopPointMarker (LoopMarkerEventCallback* eventCallback, juce::Colour fill)
    : BaseMarker (eventCallback), fillColour (fill)
{
}

void LoopPointMarker::CreateMarkerPath (juce::Rectangle<float> r, juce::Path& p)
{
    const auto x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    p.startNewSubPath (x, y);
    p.lineTo (x + w, y);
    // The point takes the lowest 6 pixels: in a 13 x 20 handle the sides end at y 14 and the tip
    // is at (6.5, 20).
    p.lineTo (x + w, y + h - 6.0f);
    p.lineTo (x + w / 2.0f, y + h);
    p.lineTo (x, y + h - 6.0f);
    p.closeSubPath();
}

void LoopPointMarker::resized()
{
    BaseMarker::resized();
    inner.clear();
    // Half a pixel less on each side lets the black outline show around the fill.
    CreateMarkerPath ({ 0.5f, 0.5f, std::max ((float) getWidth() - 1.0f, 0.0f), std::max ((float) getHeight() - 1.0f, 0.0f) }, inner);
}

void LoopPointMarker::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::black);
    g.fillPath (outline);
    g.setColour (fillColour);
    g.fillPath (inner);
}

//==============================================================================
LoopCenterMarker::LoopCenterMarker (LoopMarkerEventCallback* eventCallback, juce::Colour fill)
    : BaseMarker (eventCallback), fillColour (fill)
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void LoopCenterMarker::CreateMarkerPath (juce::Rectangle<float> r, juce::Path& p)
{
    const auto ownHeight = (float) getHeight();
    // Leaves a pixel above and bottomInset plus one below: at height 20 the bar is min (20 - 6 -
    // 2, 18) = 12 high, from y 1 to 13. The outer limit keeps very low strips from giving a
    // negative height.
    bar = { r.getX(), r.getY() + 1.0f, std::max (r.getWidth(), 0.0f),
            std::max (0.0f, std::min (ownHeight - (float) bottomInset - 2.0f, std::max (r.getHeight() - 2.0f, 0.0f))) };
    p.addRectangle (bar);
}

void LoopCenterMarker::paint (juce::Graphics& g)
{
    if (getWidth() == 0)
        return;

    g.setColour (fillColour);
    g.fillRect (bar);
}
