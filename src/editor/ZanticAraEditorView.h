#pragma once

#include "editor/WorkspaceComponent.h"
#include "editor/ZanticAraEditorState.h"
#include "editor/ZanticEditorViewBase.h"
#include "model/DocumentViewInterface.h"
#include "model/MusicalContextInterface.h"
#include "noteeditor/NoteRow.h"

#include <map>
#include <memory>
#include <vector>

class SongDataModelAra;
class WaveformCache;

/** The editor view of an instance the host bound to an ARA document: one host track at a time,
    the editing track, named by its track label, in the ARA workspace below the toolbar.

    It lists the host's visible tracks in the toolbar's chooser, follows the host's selection
    when the user asks for it (only in the document's active editor), keeps the musical context
    whose tempo and bars the ruler, the song model and the transport use, follows renames of the
    editing track and new identities of its regions, and tells the document which track note
    audition plays and which region's notes the user edited. Its state, kept in the host's
    project, is saved and found again through ZanticAraEditorState.

    Message thread only; owned by the editor window. The document, the song model and the
    waveform cache outlive it.
*/
class ZanticAraEditorView  : public ZanticEditorViewBase,
                             private DocumentViewInterface::Listener,
                             private MusicalContextInterface::Listener
{
public:
    /** makeNoteRow: the real note editor unless a test passes its own. */
    ZanticAraEditorView (const Services&, DocumentViewInterface&, SongDataModelAra&, WaveformCache&,
                         const NoteRowFactory& makeNoteRow = makeNoteEditorRow);
    ~ZanticAraEditorView() override;

    //==============================================================================
    void saveState() override;
    /** Finds the saved track again (see ZanticAraEditorState), then the follow switch, the
        snap choice, the loop and the visible ranges. */
    void restoreState() override;
    /** A label with "|" becomes a key without. */
    void setEditingTrack (const juce::String& label) override;
    void trackIdChanged (const juce::String& oldKey, const juce::String& newKey) override;
    void setInterfaceEnabled (bool enabled) override;
    void applyColourSettings() override {}
    NoteRowEditor* getNoteEditor() override;
    void setFollowDawSelection (bool follow, bool applyNow) override;

    //==============================================================================
    /** True when the selection named a track, which then became the editing track. */
    bool applyDawSelection (const DocumentViewInterface::Selection&);
    /** Null for none; the ruler, the song model and the transport follow. */
    void setMusicalContext (MusicalContextInterface*);

    WorkspaceComponent& getWorkspace() noexcept                                { return *workspace; }
    RegionSequenceInterface* getEditingRegionSequence() const noexcept         { return editingRegionSequence; }
    MusicalContextInterface* getMusicalContext() const noexcept                { return musicalContext; }
    const juce::String& getPendingTrackIdentity() const noexcept               { return state.getPendingTrackIdentity(); }

    //==============================================================================
    void resized() override;

    // NoteEditor::Listener
    void EditorContentChanged (bool hasContent, bool hasNoteLayers) override;
    void NoteEditorClicked (juce::String trackKey) override;
    // juce::ChangeListener: the undo manager
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    // AppSettings::Listener
    void settingsChanged() override;
    // PitchModel::Listener: the note model's tracks changed
    void trackListChanged() override;

private:
    DocumentViewInterface& document;
    SongDataModelAra& araSongModel;
    std::unique_ptr<WorkspaceComponent> workspace;
    NoteEditor* noteEditorListened = nullptr;              // not owned; the workspace's real note editor, if any
    ZanticAraEditorState state;
    RegionSequenceInterface* editingRegionSequence = nullptr;   // not owned; null when none is found
    RegionSequenceInterface* selectionHint = nullptr;           // set only inside applyDawSelection
    RegionSequenceInterface* displayedSequence = nullptr;       // what the transport display follows
    bool resyncPending = false;
    bool restoring = false;
    std::map<PlaybackRegionInterface*, juce::String> regionIdentities;
    MusicalContextInterface* musicalContext = nullptr;     // not owned; null when none
    std::vector<RegionSequenceInterface*> hiddenRegionSequences;   // only compared

    std::vector<RegionSequenceInterface*> getVisibleRegionSequences() const;
    std::vector<juce::String> getVisibleTrackLabels() const;
    void refreshTrackList (bool selectFirstWhenNone);
    RegionSequenceInterface* findEditingRegionSequence() const;
    void refreshRegionIdentities();
    void renameRegionLayers (const juce::String& track, const juce::String& oldId, const juce::String& newId);
    void syncEditingTrack();
    void showEditedTrack (RegionSequenceInterface*);
    void contentChanged();

    // DocumentViewInterface::Listener
    void didEndEditing() override;
    void didAddMusicalContextToDocument (MusicalContextInterface*) override;
    void didAddRegionSequenceToDocument (RegionSequenceInterface*) override;
    void willRemoveRegionSequenceFromDocument (RegionSequenceInterface*) override;
    void didReorderRegionSequencesInDocument() override;
    void onNewSelection (const DocumentViewInterface::Selection&) override;
    void onHideRegionSequences (const std::vector<RegionSequenceInterface*>&) override;

    // MusicalContextInterface::Listener
    void willDestroyMusicalContext (MusicalContextInterface*) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZanticAraEditorView)
};
