#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

class NoteEditorHeaderLink;
class ViewScrollbarWithZoom;

/** What a workspace calls on the note editor in its note row, and nothing more: the workspaces
    never reach further into the editor, so tests can put a recording row in its place.

    The note editor implements it. Message thread only.
*/
class NoteRowEditor
{
public:
    virtual ~NoteRowEditor() = default;

    /** The editor as a child of the workspace. */
    virtual juce::Component& GetComponent() = 0;
    /** Where the lanes and the ruler send their wheel and pinch gestures. */
    virtual juce::Component& GetWheelTarget() = 0;

    virtual void SetTrack (const juce::String& trackKey) = 0;
    /** Activates the note layer of that region; nothing when there is none. */
    virtual void SelectGroup (const juce::String& regionKey) = 0;
    /** Not owned; null unbinds. */
    virtual void SetHeader (NoteEditorHeaderLink* header) = 0;
    /** Not owned; both null detach them (before the scrollbars go). */
    virtual void AttachScrollbars (ViewScrollbarWithZoom* horizontal, ViewScrollbarWithZoom* vertical) = 0;
    /** Called by the playhead timer only when the display time changed. */
    virtual void OnPlayheadMoved (double timeSeconds) = 0;

    //==============================================================================
    virtual bool HasLayers() const = 0;
    virtual bool HasNoteLayers() const = 0;
    /** The active note layer's key ("track|region:midi"); empty when none is active. */
    virtual juce::String GetActiveNoteLayerKey() const = 0;

    //==============================================================================
    // Commands: the editor view is the command target and hands over the ids the editor claims.
    /** True for the editor's own ids; the edit ids (delete to redo, but deselect-all) only while
        a note layer is active. */
    virtual bool HandlesCommand (juce::CommandID) const = 0;
    virtual void GetCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) = 0;
    virtual bool PerformCommand (const juce::ApplicationCommandTarget::InvocationInfo&) = 0;
    /** Undoes or redoes one step of the shared undo manager. */
    virtual void PerformUndoRedo (bool undo) = 0;
    /** Note editing on, and an active note layer that holds a selection and no drag. */
    virtual bool HasNoteSelection() const = 0;
    /** Selects every note of the active note layer; false when none is active. */
    virtual bool SelectAllNotes() = 0;

    //==============================================================================
    /** While compact drum rows show a drum track: the note range the full row view returns to;
        otherwise nothing. */
    virtual std::optional<juce::Range<double>> GetFullViewNoteRange() const = 0;
    /** Sets the range the full row view returns to (only while compact drum rows show). */
    virtual void SetFullViewNoteRange (juce::Range<double>) = 0;
};
