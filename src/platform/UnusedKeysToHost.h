#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace zantic
{
/** Hands the keys the editor has no use for to the host's window it is embedded in, as if they
    had been pressed there: a press, and its release once the key goes up.

    The editor takes the X input focus at every click into it, so without this a host's own
    shortcuts (Space to play) were dead while the editor was in front. On Windows JUCE does the
    same for every plug-in window by passing unused keys to the parent window; unlike it, the
    editor decides which keys it keeps, whether or not their command is enabled at that moment:
    a Ctrl+Z with nothing to undo in the editor must not undo the host's session.

    The editor calls handOn last in its keyPressed, for the keys that nothing in it used and it
    does not keep. No key goes while a text box of the editor has the focus or a menu or other
    modal window is open, nor a key the host itself sent to the editor: a host that offers the
    plug-in the keys it does not use would send it round forever.

    Lives as a member of the editor it serves. Message thread only.
*/
class UnusedKeysToHost  : private juce::KeyListener,
                          private juce::Timer
{
public:
    explicit UnusedKeysToHost (juce::Component& editor);
    /** Releases in the host the keys still held there. */
    ~UnusedKeysToHost() override;

    /** Sends the key JUCE is handling now to the host's window; true when it went. Its release
        follows when the key goes up. */
    bool handOn (const juce::KeyPress&);

    /** The window the component's window is embedded in; 0 when it has none but the screen's root. */
    static std::uintptr_t hostWindowOf (juce::Component&);

private:
    struct HeldKey;

    juce::Component& editor;
    std::vector<std::unique_ptr<HeldKey>> held;
    std::shared_ptr<void> keyPressRecorder;   // keeps the X key press JUCE is handling

    bool keyPressed (const juce::KeyPress&, juce::Component*) override   { return false; }
    bool keyStateChanged (bool isKeyDown, juce::Component*) override;
    void timerCallback() override;
    /** Sends the releases of the held keys that went up (all of them when `all`). */
    void releaseKeysUp (bool all);
    bool editorHasTextBoxOrMenuOpen() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UnusedKeysToHost)
};
} // namespace zantic
