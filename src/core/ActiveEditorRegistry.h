#pragma once


#include <juce_gui_basics/juce_gui_basics.h>

/** The open plug-in editors of one document and which of them is active: the one whose
    window gained keyboard focus last (or that took focus when registered).

    Follows JUCE's focus changes and, while any editor is registered, polls every 83 ms for
    window focus, which JUCE doesn't report. Message thread only; owned by the global state.
*/
class ActiveEditorRegistry  : public juce::FocusChangeListener,
                              private juce::Timer
{
public:
    ActiveEditorRegistry();
    ~ActiveEditorRegistry() override;

    //==============================================================================
    struct Entry
    {
        juce::Component* editor = nullptr;   // not owned
        bool focused = false;                // its window had focus at the last check
    };

    void registerEditor (juce::Component* editor);
    void unregisterEditor (juce::Component* editor);

    /** Null when none is active. */
    juce::Component* getActiveEditor() const;

    /** Registered editors in registration order. */
    const juce::Array<Entry>& getEntries() const noexcept   { return entries; }

    /** Makes this editor active and tells the listeners, when it isn't already. */
    void setActiveEditor (juce::Component* editor);

    //==============================================================================
    /** The nearest registered plug-in editor at or above the component becomes active. */
    void globalFocusChanged (juce::Component* focusedComponent) override;

    /** The 83 ms check of window focus; public so tests need not wait for it. */
    void timerCallback() override;

    //==============================================================================
    /** Called on the message thread. */
    struct Listener
    {
        virtual ~Listener() = default;
        /** The new active editor, or null. */
        virtual void activeEditorChanged (juce::Component* editor) = 0;
    };

    void addListener (Listener* listener)      { listeners.add (listener); }
    void removeListener (Listener* listener)   { listeners.remove (listener); }

private:
    static bool windowHasFocus (juce::Component& editor);
    int indexOf (juce::Component* editor) const;

    juce::Array<Entry> entries;
    juce::WeakReference<juce::Component> activeEditor;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ActiveEditorRegistry)
};
