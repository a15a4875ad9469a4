/*
 * Works out which registered editor is active from two sources: JUCE's focus callbacks and a timer
 * that compares each editor's window focus with its last known state. Both end in setActiveEditor,
 * which tells the listeners only on a change. The timer dereferences the stored pointers, so an
 * editor must be unregistered before it is destroyed.
 */
#include "core/ActiveEditorRegistry.h"

#include <juce_audio_processors/juce_audio_processors.h>

ActiveEditorRegistry::ActiveEditorRegistry()
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

ActiveEditorRegistry::~ActiveEditorRegistry()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    stopTimer();
}

bool ActiveEditorRegistry::windowHasFocus (juce::Component& editor)
{
    if (! editor.isShowing())
        return false;

    auto* peer = editor.getPeer();
    return peer != nullptr && peer->isFocused();
}

int ActiveEditorRegistry::indexOf (juce::Component* editor) const
{
    for (int i = 0; i < entries.size(); ++i)
        if (entries.getReference (i).editor == editor)
            return i;

    return -1;
}

juce::Component* ActiveEditorRegistry::getActiveEditor() const   { return activeEditor.get(); }

void ActiveEditorRegistry::setActiveEditor (juce::Component* editor)
{
    if (activeEditor.get() == editor)
        return;

    activeEditor = editor;
    listeners.call ([editor] (Listener& l) { l.activeEditorChanged (editor); });
}

void ActiveEditorRegistry::registerEditor (juce::Component* editor)
{
    if (editor == nullptr)
        return;

    // Storing the present focus keeps the next timer tick from taking it for a gain.
    if (indexOf (editor) < 0)
        entries.add ({ editor, windowHasFocus (*editor) });

    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (windowHasFocus (*editor) || focused == editor || (focused != nullptr && editor->isParentOf (focused)))
        globalFocusChanged (editor);

    if (! isTimerRunning())
        startTimer (83);
}

void ActiveEditorRegistry::unregisterEditor (juce::Component* editor)
{
    entries.removeIf ([editor] (const Entry& e) { return e.editor == editor; });

    if (editor != nullptr && activeEditor.get() == editor)
    {
        // Cleared before the call, so listeners that ask getActiveEditor already get null. No
        // other editor is promoted in its place.
        activeEditor = nullptr;
        listeners.call ([] (Listener& l) { l.activeEditorChanged (nullptr); });
    }

    if (entries.isEmpty())
        stopTimer();
}

void ActiveEditorRegistry::globalFocusChanged (juce::Component* focusedComponent)
{
    // Focus that goes to nothing, or to a component outside the registered editors, leaves the
    // active editor as it was.
    for (auto* c = focusedComponent; c != nullptr; c = c->getParentComponent())
    {
        if (dynamic_cast<juce::AudioProcessorEditor*> (c) != nullptr && indexOf (c) >= 0)
        {
            setActiveEditor (c);
            return;
        }
    }
}

void ActiveEditorRegistry::timerCallback()
{
    for (int i = 0; i < entries.size(); ++i)
    {
        auto& entry = entries.getReference (i);
        auto* editor = entry.editor;
        const bool focusedNow = windowHasFocus (*editor);
        const bool gained = focusedNow && ! entry.focused;
        // Must be written before setActiveEditor, whose listeners may change the array and leave
        // this reference dangling. Only a step from unfocused to focused counts, so a window that
        // merely keeps focus doesn't undo an explicit choice.
        entry.focused = focusedNow;

        // A listener may unregister editors: look the entry up afresh on the next turn.
        if (gained && activeEditor.get() != editor)
            setActiveEditor (editor);
    }
}
