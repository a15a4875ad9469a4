/*
 * Paints the lane area and divides its bounds among its children in child order. Wheel and pinch
 * events are passed to wheelTarget while it is set and enabled, and otherwise take the usual
 * juce::Component route.
 */
#include "editor/WaveformsView.h"

#include "editor/WorkspaceLayout.h"

WaveformsView::WaveformsView()
    : WaveformsView ("Select a track to edit")
{
}

WaveformsView::WaveformsView (const juce::String& textWhenEmpty)
    : emptyText (textWhenEmpty)
{
}

WaveformsView::~WaveformsView() = default;

void WaveformsView::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff555555));

    // Hidden children count too, so the hint shows only when there is no child at all.
    if (getNumChildComponents() > 0)
        return;

    g.setColour (juce::Colour (0xffffffff));
    g.setFont (juce::FontOptions (20.0f));
    g.drawFittedText (emptyText, getLocalBounds(), juce::Justification::centred, 1);
}

void WaveformsView::resized()
{
    const auto boxes = WorkspaceLayout::stackLanes (getWidth(), getHeight(), getNumChildComponents());

    // Box i belongs to child i, so child order decides the order from the top.
    for (int i = 0; i < getNumChildComponents(); ++i)
        getChildComponent (i)->setBounds (boxes[(size_t) i]);
}

bool WaveformsView::targetTakesGestures() const
{
    return wheelTarget != nullptr && wheelTarget->isEnabled();
}

void WaveformsView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The event is converted first, because the target reads positions in its own coordinates.
    if (targetTakesGestures())
        wheelTarget->mouseWheelMove (e.getEventRelativeTo (wheelTarget), wheel);
    else
        juce::Component::mouseWheelMove (e, wheel);
}

void WaveformsView::mouseMagnify (const juce::MouseEvent& e, float scaleFactor)
{
    if (targetTakesGestures())
        wheelTarget->mouseMagnify (e.getEventRelativeTo (wheelTarget), scaleFactor);
    else
        juce::Component::mouseMagnify (e, scaleFactor);
}
