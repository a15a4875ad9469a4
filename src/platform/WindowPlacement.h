#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace zantic
{
/** The client bounds of a width x height window centred on `centre`, moved (and cut, when it is
    larger) so that the window together with its frame lies inside `area`.
*/
juce::Rectangle<int> placeWindowInside (juce::Rectangle<int> area, juce::Point<int> centre, int width, int height,
                                        juce::BorderSize<int> frame);

/** The user area of the display that shows the component: the main display's when there is no
    component or it is not on screen. */
juce::Rectangle<int> displayAreaOf (const juce::Component* shown);

//==============================================================================
/** Keeps a top-level window that we open inside the display that shows the editor.

    A native title bar belongs to the window manager, which tells its size only once the window
    is mapped, and then pushes the window down by it: so the placement is made again, once, when
    the frame's size becomes known; after the window system's own notice is handled, since a
    move made inside it would never reach the window manager. A manager may still put the window
    by its own placement after that (the frame where the window's size hints say), so for a short
    while a window found reaching outside the display is placed again. After that the user may
    move the window anywhere.
    Lives as a member of the window it places. Message thread only.
*/
class WindowPlacement  : private juce::ComponentListener,
                         private juce::AsyncUpdater,
                         private juce::Timer
{
public:
    explicit WindowPlacement (juce::Component& window);
    ~WindowPlacement() override;

    /** Centres the window, at its current size, on `editor` (or on the middle of its display),
        inside that display. */
    void place (const juce::Component* editor, bool centreOnDisplay = false);

private:
    juce::Component& window;
    juce::Rectangle<int> area;
    juce::Point<int> centre;
    bool awaitingFrame = false;
    int settleTicksLeft = 0;
    int corrections = 0;
    std::optional<juce::Rectangle<int>> outsideSeen;

    std::optional<juce::BorderSize<int>> knownFrame() const;
    void apply (juce::BorderSize<int> frame);
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void handleAsyncUpdate() override;
    void timerCallback() override;
    void watchWhileSettling();
    std::optional<juce::Rectangle<int>> whereTheServerHasIt() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowPlacement)
};

/** One placement of a window whose frame is ours (no native title bar). */
void placeWindowOnDisplayOf (juce::Component& window, const juce::Component* editor, bool centreOnDisplay = false);
} // namespace zantic
