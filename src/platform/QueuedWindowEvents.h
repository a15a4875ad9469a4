#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zantic
{
/** Hands JUCE's windows the events that Xlib has already read off the display connection.

    In a host, the plug-in's windows get their events only when the host's run loop sees the
    display connection become readable. Any X call that waits for a reply reads every event that
    came before it into Xlib's own queue, and JUCE's check for a finished paint does so on its
    repaint timer: a click or key read in that way leaves nothing to read, so it sat in the queue,
    unhandled, until some later event arrived (on an idle screen, when the mouse next moved).
    A short timer looks at the queue, which costs no trip to the server, and hands on what it holds.

    Lives as a member of the editor, whose windows it serves. Message thread only.
*/
class QueuedWindowEvents  : private juce::Timer
{
public:
    QueuedWindowEvents();
    ~QueuedWindowEvents() override;

    /** Hands on the events waiting in Xlib's queue; returns how many there were. */
    static int dispatchQueued();

    static constexpr int intervalMilliseconds = 10;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QueuedWindowEvents)
};
} // namespace zantic
