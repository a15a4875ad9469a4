// JUCE's own X declarations: the same display connection as its windows.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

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
    // Counted in ticks, not read from the clock: a message thread held up for a while (a loaded
    // machine, a host busy loading) sees the manager's late move as late as its own ticks.
    settleTicksLeft = 20;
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
    if (--settleTicksLeft < 0 || area.isEmpty())
    {
        stopTimer();
        return;
    }

    const auto frame = knownFrame();

    if (! frame.has_value() || ! window.isShowing())
        return;

    // The frame's size can arrive without a move of the window to tell us of it.
    if (awaitingFrame)
    {
        handleAsyncUpdate();
        return;
    }

    const auto lies = whereTheServerHasIt().value_or (window.getBounds());

    if (area.contains (frame->addedTo (lies)))
    {
        outsideSeen.reset();
        return;
    }

    // A window on its way somewhere lies outside for a moment: only one that stays put is moved.
    if (outsideSeen != lies)
    {
        outsideSeen = lies;
        return;
    }

    if (corrections >= 3)
        return;

    ++corrections;
    outsideSeen.reset();

    // A manager's move can reach the server without JUCE's peer taking it in; the peer then
    // believes the window lies where it was put, and a placement to there would send nothing.
    if (auto* peer = window.getPeer(); peer != nullptr && peer->getBounds().getPosition() != lies.getPosition())
        peer->setBounds (peer->getBounds().withPosition (lies.getPosition()), false);

    apply (*frame);
}

std::optional<juce::Rectangle<int>> WindowPlacement::whereTheServerHasIt() const
{
   #if JUCE_LINUX || JUCE_BSD
    auto* peer = window.getPeer();
    auto* system = juce::XWindowSystem::getInstance();

    if (peer == nullptr || system == nullptr || system->getDisplay() == nullptr || peer->getNativeHandle() == nullptr)
        return std::nullopt;

    const auto physical = system->getWindowBounds ((::Window) peer->getNativeHandle(), 0);

    if (physical.isEmpty())
        return std::nullopt;

    return juce::Desktop::getInstance().getDisplays().physicalToLogical (physical);
   #else
    return std::nullopt;
   #endif
}
} // namespace zantic
