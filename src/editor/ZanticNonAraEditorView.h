#pragma once

#include "editor/WorkspaceComponentNonAra.h"
#include "editor/ZanticEditorViewBase.h"
#include "noteeditor/NoteRow.h"

#include <memory>

class NonAraGlobalState;

/** The editor view in hosts without ARA: one editing track in the non-ARA workspace, filled
    with audio the plug-in captures itself.

    The toolbar's capture button arms a capture through the processor; once the host played,
    stopping it makes the take a clip of the editing track and widens the song to hold it.
    Trouble with a capture is shown to the user: a folder that cannot be written as the capture
    starts, a write error or lost audio after it stopped.

    Message thread only; owned by the editor window. The document state and the processor
    outlive it.
*/
class ZanticNonAraEditorView  : public ZanticEditorViewBase
{
public:
    /** makeNoteRow: the real note editor unless a test passes its own. */
    ZanticNonAraEditorView (const Services&, NonAraGlobalState&, const NoteRowFactory& makeNoteRow = makeNoteEditorRow);
    /** A running capture becomes a clip first. */
    ~ZanticNonAraEditorView() override;

    //==============================================================================
    void restoreState() override;
    void setEditingTrack (const juce::String& trackKey) override;
    void setInterfaceEnabled (bool enabled) override;
    void applyColourSettings() override;
    void setCaptureActive (bool active) override;
    NoteRowEditor* getNoteEditor() override;

    WorkspaceComponentNonAra& getWorkspace() noexcept   { return *workspace; }

    //==============================================================================
    void resized() override;

    // NoteEditor::Listener
    void EditorContentChanged (bool hasContent, bool hasNoteLayers) override;
    // juce::ChangeListener: the undo manager
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    // AppSettings::Listener
    void settingsChanged() override;

private:
    NonAraGlobalState& nonAraState;
    std::unique_ptr<WorkspaceComponentNonAra> workspace;
    NoteEditor* noteEditorListened = nullptr;   // not owned; the workspace's real note editor, if any

    void showCaptureTrouble (const juce::String& title, const juce::String& message);
    void setCaptureButton (bool on);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZanticNonAraEditorView)
};
