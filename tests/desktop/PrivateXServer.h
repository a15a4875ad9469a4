#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace zantic::test
{
/** A connection of the test's to this process's own Xvfb (TestDisplay, started by TestMain),
    which drives real input through XTest.

    The suite's tests run in parallel: on a server they shared, pointer moves, grabs and windows of
    theirs would land in a drag, and ours in theirs. On the process's own one nothing else moves.

    Positions are physical screen pixels. Message thread only; X headers stay in the .cpp.
*/
class PrivateXServer
{
public:
    /** Connects on the first call; later calls return the same one. */
    static PrivateXServer& get();
    ~PrivateXServer();

    /** Empty when the server runs and our connection is open; else why not. */
    const juce::String& getError() const noexcept   { return error; }

    /** Waits until the component's window is mapped on this server. False when it never is, or
        JUCE opened another display. Input sent before that would go past the window. */
    bool waitForWindowOf (const juce::Component&);

    //==============================================================================
    void movePointer (juce::Point<int> screenPosition);
    void pressLeftButton (bool down);
    void tapKey (const char* keySymbolName);   // "Escape"; modifiers held with it: "ctrl+shift+z"

    /** Makes JUCE's connection wait for a reply from the server, as JUCE's check for a finished
        paint does: Xlib then holds, in its own queue, every event that was on its way to JUCE. */
    void makeJuceReadAhead();
    /** How many events Xlib holds for JUCE's connection, read but not handled. */
    static int getEventsJuceHolds();

    /** Where the X pointer is, whether a client grabs it, and what JUCE's mouse source thinks:
        for failure messages. */
    juce::String describePointer() const;

    /** The window that has the X input focus, where a key goes; 0 for none, 1 for the one under the pointer. */
    std::uintptr_t getInputFocus() const;

    /** The window that owns the selection, or 0. */
    std::uintptr_t getSelectionOwner (const char* selection) const;
    /** The atom names in an ATOM-list property of a window (XdndTypeList). */
    juce::StringArray getAtomListProperty (std::uintptr_t window, const char* property) const;

    //==============================================================================
    /** Runs JUCE's message loop and our connection's event handlers until the condition holds
        or the time is up; true when it held. */
    bool runUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 10000);

    /** Called with each event our connection receives (the XEvent, as void*). */
    using EventHandler = std::function<void (void* xEvent)>;
    void setEventHandler (EventHandler handler)   { eventHandler = std::move (handler); }

    /** The physical screen pixel of a point of a component on the desktop. */
    static juce::Point<int> screenPixelOf (const juce::Component&, juce::Point<int> local);

    /** From now on our connection is the server's window manager, one that does not reparent:
        a window with decorations gets a title bar of titleHeight pixels, told in
        _NET_FRAME_EXTENTS, and, as its requested position is the frame's, lies that much lower
        than it asked. Needs runUntil to answer the windows' requests. */
    enum class FrameHabit
    {
        toldWithTheMove,     // the frame's size set just before the window is moved and mapped
        toldAfterMapping,    // told once the window is mapped, after its last move
        placesByHintsLate    // told with the move; 300 ms after the window is mapped the manager
                             // puts the frame where the window's size hints say, the window below
    };
    void actAsWindowManager (int titleHeight, FrameHabit = FrameHabit::toldWithTheMove);
    /** How many late placements the manager has made (placesByHintsLate): a test waits for the
        one it expects rather than for a time that a loaded machine can overrun. */
    int getLatePlacements() const noexcept   { return *latePlacements; }

    /** The window's client area on the screen as the server has it. */
    juce::Rectangle<int> getWindowGeometry (const juce::Component&) const;
    /** What the screen shows. */
    juce::Image grabScreen() const;

    /** Our connection (a Display*), for windows of the test. */
    void* getDisplay() const noexcept   { return display; }

private:
    PrivateXServer();
    void start();
    void processEvents();

    int serverPid = -1;
    void* display = nullptr;
    juce::String error;
    EventHandler eventHandler;
    std::shared_ptr<int> latePlacements = std::make_shared<int> (0);

    JUCE_DECLARE_NON_COPYABLE (PrivateXServer)
};
} // namespace zantic::test
