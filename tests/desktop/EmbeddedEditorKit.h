#pragma once

#include "PrivateXServer.h"

#include <cstdint>
#include <functional>

namespace zantic::test
{
/** A host's window for an editor embedded in it, on the test's own X server: a top-level window
    with a child where the host's toolkit keeps the keys, and the server's current time, with
    which the host's window manager stamps its focus requests. Message thread only. */
class HostWindow
{
public:
    explicit HostWindow (PrivateXServer&);
    ~HostWindow();

    std::uintptr_t getWindow() const noexcept   { return window; }

    /** The server's current time: a press sent after it carries a later time. */
    unsigned long now();
    /** What the host's window manager and toolkit do with a press in its window, before the
        editor sees the press: the keys for the host's own window, at the server's time now or
        at the press's time given. */
    void takeKeys();
    void takeKeys (unsigned long pressTime);
    std::uintptr_t getKeysWindow() const noexcept   { return proxy; }

private:
    PrivateXServer& x;
    std::uintptr_t window = 0, proxy = 0;
    unsigned long serverTime = 0;

    JUCE_DECLARE_NON_COPYABLE (HostWindow)
};

/** A part of the editor that takes the keys at a press, as the note editor and buttons do, and
    says which keys reached it. */
struct KeyedPart  : juce::Component
{
    explicit KeyedPart (const juce::String& name)   { setName (name); setWantsKeyboardFocus (true); }
    bool keyPressed (const juce::KeyPress& key) override   { keys.add (key.getTextDescription()); return true; }
    void mouseUp (const juce::MouseEvent&) override         { if (onClick) onClick(); }

    std::function<void()> onClick;
    juce::StringArray keys;
};

/** A click through XTest at the component's centre, as long as a hand's. */
void clickOn (PrivateXServer&, const juce::Component&);

/** Taps the key and waits for it to reach the part; false when it went elsewhere. */
bool keyReaches (PrivateXServer&, const char* keySymbolName, const KeyedPart&);

/** The name of the component with JUCE's keyboard focus, for failure messages. */
juce::String focusedName();
} // namespace zantic::test
