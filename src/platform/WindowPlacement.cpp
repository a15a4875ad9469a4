#include "platform/WindowPlacement.h"

namespace zantic
{
juce::Rectangle<int> placeWindowInside (juce::Rectangle<int> area, juce::Point<int> centre, int width, int height,
                                        juce::BorderSize<int> frame)
{
    const auto outer = frame.addedTo (juce::Rectangle<int> (width, height).withCentre (centre));
    return frame.subtractedFrom (outer.constrainedWithin (area));
}

juce::Rectangle<int> displayAreaOf (const juce::Component* shown)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();

    if (shown != nullptr && shown->isShowing())
        if (const auto* display = displays.getDisplayForRect (shown->getScreenBounds()))
            return display->userArea;

    if (const auto* main = displays.getPrimaryDisplay())
        return main->userArea;

    return {};
}

void placeWindowOnDisplayOf (juce::Component& window, const juce::Component* editor, bool centreOnDisplay)
{
    WindowPlacement (window).place (editor, centreOnDisplay);
}

//==============================================================================
WindowPlacement::WindowPlacement (juce::Component& w)
    : window (w)
{
    window.addComponentListener (this);
}

WindowPlacement::~WindowPlacement()
{
    stopTimer();
    window.removeComponentListener (this);
}

void WindowPlacement::place (const juce::Component* editor, bool centreOnDisplay)
{
    area = displayAreaOf (editor);
    centre = ! centreOnDisplay && editor != nullptr && editor->isShowing()
                 ? editor->getScreenBounds().getCentre()
                 : area.getCentre();

    const auto frame = knownFrame();
    awaitingFrame = ! frame.has_value();
    corrections = 0;
    apply (frame.value_or (juce::BorderSize<int>()));
    watchWhileSettling();
}

void WindowPlacement::watchWhileSettling()
{
    settleUntilMs = juce::Time::getMillisecondCounter() + 2000;
    startTimer (100);
}

std::optional<juce::BorderSize<int>> WindowPlacement::knownFrame() const
{
    if (auto* peer = window.getPeer())
        if (const auto frame = peer->getFrameSizeIfPresent(); frame && ! (*frame).isEmpty())
            return *frame;

    // A window that draws its own title bar has no frame to wait for.
    if (auto* top = dynamic_cast<juce::TopLevelWindow*> (&window); top != nullptr && ! top->isUsingNativeTitleBar())
        return juce::BorderSize<int>();

    return std::nullopt;
}

void WindowPlacement::apply (juce::BorderSize<int> frame)
{
    if (! area.isEmpty())
        window.setBounds (placeWindowInside (area, centre, window.getWidth(), window.getHeight(), frame));
}

void WindowPlacement::componentMovedOrResized (juce::Component&, bool, bool)
{
    if (awaitingFrame && knownFrame().has_value())
        triggerAsyncUpdate();
}

void WindowPlacement::handleAsyncUpdate()
{
    if (const auto frame = knownFrame(); awaitingFrame && frame.has_value())
    {
        awaitingFrame = false;
        apply (*frame);
        watchWhileSettling();
    }
}

void WindowPlacement::timerCallback()
{
    if (juce::Time::getMillisecondCounter() > settleUntilMs || area.isEmpty())
    {
        stopTimer();
        return;
    }

    const auto frame = knownFrame();

    if (awaitingFrame || ! frame.has_value() || ! window.isShowing())
        return;

    if (! area.contains (frame->addedTo (window.getBounds())) && corrections < 3)
    {
        ++corrections;
        apply (*frame);
    }
}
} // namespace zantic
