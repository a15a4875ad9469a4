/*
 * Connects one editor window to the host's ARA document. Its central state is the pair of
 * editingTrack, a label key, and editingRegionSequence, the document object behind it:
 * setEditingTrack() switches both, while trackIdChanged() follows a rename without a switch.
 * Document callbacks keep the pair, the track list and the musical context current, and changes
 * reported during a host edit wait for didEndEditing(). Sequences and contexts are raw pointers
 * owned elsewhere, so they must be dropped in the callbacks that announce their removal.
 */
#include "editor/ZanticAraEditorView.h"

#include "editor/ZanticToolbarFactory.h"
#include "model/PlaybackRegionInterface.h"
#include "model/RegionSequenceInterface.h"
#include "model/SongDataModelAra.h"
#include "noteeditor/NoteEditor.h"
#include "noteeditor/NoteRowEditor.h"
#include "noteeditor/NoteRowHeader.h"

#include <algorithm>

namespace
{
bool holds (const std::vector<RegionSequenceInterface*>& sequences, const RegionSequenceInterface* sequence)
{
    return std::find (sequences.begin(), sequences.end(), sequence) != sequences.end();
}

MusicalContextInterface* firstContextOf (DocumentViewInterface& document)
{
    const auto contexts = document.getMusicalContexts();
    return contexts.empty() ? nullptr : contexts.front();
}
} // namespace

ZanticAraEditorView::ZanticAraEditorView (const Services& services, DocumentViewInterface& d, SongDataModelAra& song,
                                          WaveformCache& waveformCache, const NoteRowFactory& makeNoteRow)
    : ZanticEditorViewBase (services, true),
      document (d),
      araSongModel (song),
      state (services.editorState, d)
{
    songModel = &song;

    // The context is adopted by hand here, because the ruler that setMusicalContext() would update
    // does not exist yet.
    if (auto* context = firstContextOf (document))
    {
        musicalContext = context;
        musicalContext->addListener (this);
        araSongModel.selectMusicalContext (musicalContext);
    }

    document.setTransportMusicalContext (musicalContext);
    hiddenRegionSequences = document.getHiddenRegionSequences();

    workspace = std::make_unique<WorkspaceComponent> (document, playHead, viewModel, pitchModel, song, appSettings, waveformCache,
                                                      commandManager, undoManager, keyboardState, makeNoteRow);
    workspace->barTrack.SetMusicalContext (musicalContext);
    addAndMakeVisible (*workspace);

    // Null when the factory supplied another kind of note row, so each use of the pointer is
    // guarded.
    noteEditorListened = dynamic_cast<NoteEditor*> (&workspace->getNoteEditor());

    if (noteEditorListened != nullptr)
        noteEditorListened->addListener (this);

    setupToolbar();
    viewModel.SetMouseWheelAction (appSettings.GetMouseWheelAction());
    // Fills the list without choosing a track: that choice belongs to restoreState(), which knows
    // the saved clues.
    refreshTrackList (false);
    registerCommands();

    playHead.addListener (this);
    // Registered last, since the document's callbacks use the workspace and toolbar built above.
    document.addListener (this);
}

ZanticAraEditorView::~ZanticAraEditorView()
{
    playHead.removeListener (this);
    // Added by setEditingTrack(), not by the constructor; removing a listener that was never added
    // is harmless in JUCE.
    undoManager.removeChangeListener (this);

    // The note editor belongs to the workspace, so this must happen before the workspace is
    // deleted.
    if (noteEditorListened != nullptr)
        noteEditorListened->removeListener (this);

    document.removeListener (this);
    // Runs while the workspace still exists, so that the ruler, song model and transport all let
    // go of the context.
    setMusicalContext (nullptr);
    hiddenRegionSequences.clear();
    regionIdentities.clear();
    state.clearPendingTrackIdentity();
    workspace.reset();
}

//==============================================================================
void ZanticAraEditorView::saveState()
{
    ZanticEditorViewBase::saveState();
    state.saveTrackKeys (editingRegionSequence);
}

void ZanticAraEditorView::restoreState()
{
    // Without this flag, setEditingTrack() would clear the pending identity that
    // chooseEditingTrack() is about to load.
    const juce::ScopedValueSetter<bool> restoringNow (restoring, true);
    const auto key = state.chooseEditingTrack (getVisibleRegionSequences());

    // Absent means off here, and is written back so that every editor reads the same.
    const auto follow = appSettings.GetPropertiesFile().getBoolValue ("FollowDawSelection", false);
    followDawSelection = follow;
    appSettings.SetValueAndSave ("FollowDawSelection", follow);

    // No notification is sent, because the setting has already been stored and nobody clicked the
    // button.
    if (auto* button = dynamic_cast<juce::Button*> (toolbar.getItemWithId (ZanticToolbarFactory::followDawItem)))
        button->setToggleState (follow, juce::dontSendNotification);

    setEditingTrack (key);
    restoreSnapChoice();
    playHead.SetLooping (state.readLooping());
    playHead.SetLoopRange (state.readLoopRange());
    restoreVisibleRanges();
}

void ZanticAraEditorView::setEditingTrack (const juce::String& label)
{
    // A deliberate change of track gives up waiting for the saved one.
    if (! restoring)
        state.clearPendingTrackIdentity();

    const auto key = label.removeCharacters ("|");
    // With an unchanged key the switch is skipped, but the sequence and its regions are still
    // looked up again below, as the object behind a label may have changed.
    const auto changed = key != editingTrack;

    if (changed)
    {
        // Not listened to while the track is being switched; the call at the end adds the listener
        // again, and JUCE ignores a second add.
        undoManager.removeChangeListener (this);

        // The state describes the track being left, so that coming back finds it as it was.
        if (editingTrack.isNotEmpty())
            saveState();

        editingTrack = key;

        if (key.isNotEmpty())
        {
            pitchModel.RequestMissingNotes (key);
            const auto group = pitchModel.FindGroup (key);

            // A negative group means the pitch model has none for this key, so its spectrogram
            // setting must not be asked for.
            if (group >= 0 && pitchModel.GetShowSpectrogram (group))
                pitchModel.RequestMissingSpectrograms (key);
        }

        workspace->setEditingTrack (editingTrack, {});
        toolbar.selectTrack (editingTrack);
    }

    // Must come after editingTrack is assigned, because the search compares labels with it.
    auto* found = findEditingRegionSequence();

    // The remembered identities describe the other sequence's regions; keeping them could cause
    // renames for the wrong track.
    if (found != editingRegionSequence)
        regionIdentities.clear();

    editingRegionSequence = found;
    refreshRegionIdentities();

    // Only a real switch picks the track's context, so a repeated call keeps one chosen by a host
    // selection. A key without a sequence uses the document's first context.
    if (changed)
        setMusicalContext (found != nullptr ? found->getMusicalContext() : firstContextOf (document));

    showEditedTrack (found);
    contentChanged();
    undoManager.addChangeListener (this);
}

// Follows a host rename in place: the workspace key, the layers and the header take the new key
// without the save and data requests of setEditingTrack(). Keys other than the edited one are
// ignored.
void ZanticAraEditorView::trackIdChanged (const juce::String& oldKey, const juce::String& newKey)
{
    if (oldKey != editingTrack)
        return;

    // Skipped when the workspace already holds a different key, so its layers are not renamed
    // twice.
    if (workspace->getEditingTrack() == oldKey)
    {
        workspace->setEditingTrackKey (newKey);

        if (noteEditorListened != nullptr)
            noteEditorListened->RenameTrack (oldKey, newKey);

        workspace->getNoteEditorHeader().SetTrack (newKey);

        if (workspace->getNumLanes() == 0)
            workspace->invalidateLanes();
    }

    editingTrack = newKey;
    showEditedTrack (editingRegionSequence);
    saveState();
    contentChanged();
}

void ZanticAraEditorView::setInterfaceEnabled (bool enabled)
{
    ZanticEditorViewBase::setInterfaceEnabled (enabled);
    toolbar.setInterfaceEnabled (enabled);
    workspace->setEnabled (enabled);
}

NoteRowEditor* ZanticAraEditorView::getNoteEditor()
{
    // Null after the destructor has released the workspace, or before the constructor has made it.
    return workspace != nullptr ? &workspace->getNoteEditor() : nullptr;
}

//==============================================================================
std::vector<RegionSequenceInterface*> ZanticAraEditorView::getVisibleRegionSequences() const
{
    auto sequences = document.getRegionSequences();
    // Removing hidden entries from a copy keeps the document's order, which chooseEditingTrack()
    // expects.
    sequences.erase (std::remove_if (sequences.begin(), sequences.end(),
                                     [this] (auto* s) { return holds (hiddenRegionSequences, s); }),
                     sequences.end());
    return sequences;
}

std::vector<juce::String> ZanticAraEditorView::getVisibleTrackLabels() const
{
    std::vector<juce::String> labels;

    for (auto* sequence : getVisibleRegionSequences())
        labels.push_back (sequence->getTrackLabel());

    return labels;
}

void ZanticAraEditorView::refreshTrackList (bool selectFirstWhenNone)
{
    // The document may be half changed during a host edit; didEndEditing() calls this again
    // afterwards.
    if (document.isHostEditing())
        return;

    const auto labels = getVisibleTrackLabels();

    // Done before the list is filled, so that the toolbar receives the new editingTrack as its
    // selection.
    if (selectFirstWhenNone && editingTrack.isEmpty() && ! labels.empty())
        setEditingTrack (labels.front());

    // Names the host shows alike are told apart by the track's place in the host.
    const auto visible = getVisibleRegionSequences();
    std::vector<juce::String> texts;

    for (auto* sequence : visible)
    {
        const auto name = sequence->getDisplayName();
        // Each name matches itself, hence the test for more than one. "Vox" at order 0 and "vox"
        // at order 3 become "Vox (track 1)" and "vox (track 4)"; a unique name stays plain.
        const auto namesakes = std::count_if (visible.begin(), visible.end(),
                                              [&name] (auto* other) { return other->getDisplayName().equalsIgnoreCase (name); });
        texts.push_back (namesakes > 1 ? name + " (track " + juce::String (sequence->getOrderIndex() + 1) + ")" : name);
    }

    // Labels and texts are parallel lists: both follow the visible sequences in the same order.
    toolbar.setTrackList (getVisibleTrackLabels(), editingTrack, texts);
}

RegionSequenceInterface* ZanticAraEditorView::findEditingRegionSequence() const
{
    const auto visible = getVisibleRegionSequences();

    // Labels can repeat, so the host's selected sequence comes first, then the current one.
    // Membership is tested before the label is read, which keeps a pointer to a sequence no longer
    // listed from being dereferenced.
    for (auto* candidate : { selectionHint, editingRegionSequence })
        if (candidate != nullptr && holds (visible, candidate) && candidate->getTrackLabel() == editingTrack)
            return candidate;

    for (auto* sequence : visible)
        if (sequence->getTrackLabel() == editingTrack)
            return sequence;

    // Ignoring case is the last resort, so it cannot take the place of an exact match.
    for (auto* sequence : visible)
        if (sequence->getTrackLabel().equalsIgnoreCase (editingTrack))
            return sequence;

    return nullptr;
}

// Compares each region's present identity with the one remembered for the same object and renames
// its layers when they differ. A region seen for the first time is only recorded.
void ZanticAraEditorView::refreshRegionIdentities()
{
    std::map<PlaybackRegionInterface*, juce::String> seen;

    if (editingRegionSequence != nullptr)
    {
        for (auto* region : editingRegionSequence->getPlaybackRegions())
        {
            const auto identity = region->getRegionKey();

            if (const auto old = regionIdentities.find (region); old != regionIdentities.end() && old->second != identity)
                renameRegionLayers (editingTrack, old->second, identity);

            seen[region] = identity;
        }
    }

    // Replacing the whole map forgets regions that are gone, so a new region at a reused address
    // is not taken for a renamed one.
    regionIdentities = std::move (seen);
}

// With track "Vox", old identity "a" and new identity "b", an existing "Vox|b:midi" is removed
// only if "Vox|a:midi" exists to take its place. The check is made separately for each kind of
// layer.
void ZanticAraEditorView::renameRegionLayers (const juce::String& track, const juce::String& oldId, const juce::String& newId)
{
    if (noteEditorListened == nullptr)
        return;

    // Layers already made under the new identity would clash with the renamed ones.
    for (const auto* kind : { ":midi", ":pitch", ":spec" })
        if (noteEditorListened->FindLayer (track + "|" + oldId + kind) != nullptr && noteEditorListened->FindLayer (track + "|" + newId + kind) != nullptr)
            noteEditorListened->RemoveLayer (track + "|" + newId + kind);

    noteEditorListened->regionKeyRenamed (track.toStdString(), oldId.toStdString(), newId.toStdString());
}

void ZanticAraEditorView::syncEditingTrack()
{
    if (auto* pending = state.takePendingTrack())
    {
        // Set before the switch, so that findEditingRegionSequence() prefers this very sequence
        // over a namesake.
        editingRegionSequence = pending;
        setEditingTrack (pending->getTrackLabel());
    }

    if (editingRegionSequence != nullptr)
    {
        const auto label = editingRegionSequence->getTrackLabel();
        // Must run before trackIdChanged(): the layers still carry the old track key, and
        // renameRegionLayers() is given editingTrack to find them.
        refreshRegionIdentities();

        if (label != editingTrack)
            trackIdChanged (editingTrack, label);
    }

    // Layers are synchronized only after both kinds of rename, when their keys match the document
    // again.
    if (noteEditorListened != nullptr)
        noteEditorListened->SyncLayers();

    toolbar.selectTrack (editingTrack);
    contentChanged();
}

void ZanticAraEditorView::showEditedTrack (RegionSequenceInterface* sequence)
{
    // Remembers which sequence the document was last told about, so its removal can be reported
    // even if editingRegionSequence has already moved on.
    displayedSequence = sequence;
    document.setEditedTrack (editingTrack, sequence);
}

void ZanticAraEditorView::contentChanged()
{
    auto& editor = workspace->getNoteEditor();
    EditorContentChanged (editor.HasLayers(), editor.HasNoteLayers());
}

//==============================================================================
void ZanticAraEditorView::setMusicalContext (MusicalContextInterface* context)
{
    auto* old = musicalContext;
    musicalContext = context;

    // Listeners and the ruler change only with the context, while the song model and transport are
    // told on each call. The old context is still dereferenced here, so it has to be alive;
    // willDestroyMusicalContext() comes early enough for that.
    if (old != context)
    {
        if (old != nullptr)
            old->removeListener (this);

        if (context != nullptr)
            context->addListener (this);

        if (workspace != nullptr)
        {
            workspace->barTrack.SetMusicalContext (context);
            workspace->barTrack.repaint();
        }
    }

    araSongModel.selectMusicalContext (context);

    // The transport converts the host's loop points through it: it must never keep one the host destroyed.
    document.setTransportMusicalContext (context);
}

void ZanticAraEditorView::willDestroyMusicalContext (MusicalContextInterface* context)
{
    // Leaves the view without a context until another is added, a selection brings one or the
    // track is switched.
    if (context == musicalContext)
        setMusicalContext (nullptr);
}

void ZanticAraEditorView::didAddMusicalContextToDocument (MusicalContextInterface* context)
{
    if (musicalContext == nullptr)
        setMusicalContext (context);
}

//==============================================================================
void ZanticAraEditorView::onNewSelection (const DocumentViewInterface::Selection& selection)
{
    MusicalContextInterface* context = nullptr;

    // The first selected sequence decides; selected regions matter only when no sequence is
    // selected.
    if (! selection.regionSequences.empty())
        context = selection.regionSequences.front()->getMusicalContext();
    else if (! selection.playbackRegions.empty())
        if (auto* sequence = selection.playbackRegions.front()->getRegionSequence())
            context = sequence->getMusicalContext();

    // A selection without a context keeps the current one. This and the time range below apply to
    // inactive editors too, as the active check comes later.
    if (context != nullptr && context != musicalContext)
        setMusicalContext (context);

    if (const auto range = selection.timeRange)
    {
        const auto start = (float) range->getStart();
        // The end is held at or after the start, so an inverted range becomes an empty one.
        viewModel.SetDawSelection ({ start, juce::jmax ((float) range->getEnd(), start) });
    }

    // Two editors on one document: only the one the user worked in last follows the host.
    if (! document.isActiveEditor())
        return;

    // When following, the selection may switch the track. Otherwise the track stays, and only the
    // last selected region's key is passed on to the workspace.
    if (followDawSelection)
        applyDawSelection (selection);
    else if (! selection.playbackRegions.empty())
        workspace->setEditingTrack (editingTrack, selection.playbackRegions.back()->getRegionKey());
}

bool ZanticAraEditorView::applyDawSelection (const DocumentViewInterface::Selection& selection)
{
    auto* sequence = selection.regionSequences.empty() ? nullptr : selection.regionSequences.front();
    auto* region = selection.playbackRegions.empty() ? nullptr : selection.playbackRegions.front();

    // A selected region alone is enough: its own sequence then names the track.
    if (sequence == nullptr && region != nullptr)
        sequence = region->getRegionSequence();

    const auto label = sequence != nullptr ? sequence->getTrackLabel() : juce::String();

    if (label.isEmpty())
        return false;

    // The hint lets the lookup pick the selected track among namesakes. It is cleared straight
    // after the call, so that no pointer outlives this selection.
    selectionHint = sequence;
    setEditingTrack (label);
    selectionHint = nullptr;

    // Comes second because a switch inside setEditingTrack() sets the workspace's region to none.
    if (region != nullptr)
        workspace->setEditingTrack (editingTrack, region->getRegionKey());

    return true;
}

void ZanticAraEditorView::setFollowDawSelection (bool follow, bool applyNow)
{
    followDawSelection = follow;
    appSettings.SetValueAndSave ("FollowDawSelection", follow);

    // The command and the button change the same switch: each shows what the other did.
    if (auto* button = dynamic_cast<juce::Button*> (toolbar.getItemWithId (ZanticToolbarFactory::followDawItem)))
        button->setToggleState (follow, juce::dontSendNotification);

    // The setting is stored in any case, but an inactive editor does not jump to the selection.
    if (document.isActiveEditor() && follow && applyNow)
        applyDawSelection (document.getSelection());
}

void ZanticAraEditorView::onHideRegionSequences (const std::vector<RegionSequenceInterface*>& sequences)
{
    // The list is replaced, not merged, so an empty one shows all tracks again; only empty after
    // empty changes nothing.
    if (hiddenRegionSequences.empty() && sequences.empty())
        return;

    hiddenRegionSequences = sequences;
    refreshTrackList (true);
}

//==============================================================================
void ZanticAraEditorView::didAddRegionSequenceToDocument (RegionSequenceInterface*)
{
    refreshTrackList (true);
}

void ZanticAraEditorView::didReorderRegionSequencesInDocument()
{
    refreshTrackList (true);
}

void ZanticAraEditorView::willRemoveRegionSequenceFromDocument (RegionSequenceInterface* sequence)
{
    // The pointer is dropped before the sequence goes away, but editingTrack keeps its key.
    if (sequence == editingRegionSequence)
    {
        editingRegionSequence = nullptr;
        regionIdentities.clear();
    }

    // Tells the document that this editor's key has no sequence behind it any more.
    if (sequence == displayedSequence)
        showEditedTrack (nullptr);

    // A later sequence made at the same address must not count as hidden.
    hiddenRegionSequences.erase (std::remove (hiddenRegionSequences.begin(), hiddenRegionSequences.end(), sequence),
                                 hiddenRegionSequences.end());
    refreshTrackList (true);
}

void ZanticAraEditorView::trackListChanged()
{
    // Labels and regions may still change during the edit, so the work is postponed and done once
    // in didEndEditing().
    if (document.isHostEditing())
        resyncPending = true;
    else
        syncEditingTrack();
}

void ZanticAraEditorView::didEndEditing()
{
    // The label is compared as well, which catches a rename that came without a trackListChanged()
    // call. The flag is reset before the sync, so a request made during it is kept for next time.
    const auto sync = resyncPending || (editingRegionSequence != nullptr && editingRegionSequence->getTrackLabel() != editingTrack);
    resyncPending = false;

    if (sync)
        syncEditingTrack();

    refreshTrackList (true);
}

//==============================================================================
void ZanticAraEditorView::EditorContentChanged (bool hasContent, bool hasNoteLayers)
{
    // The parts are disabled one by one, leaving the toolbar usable for choosing another track. In
    // a workspace built on WorkspaceFrame, a disabled note editor also makes the playhead timer's
    // ticks return early.
    for (auto* part : std::initializer_list<juce::Component*> { &workspace->barTrack, &workspace->barsHeader, &workspace->getWaveformsView(),
                                                                &workspace->getNoteEditor().GetComponent(),
                                                                &workspace->getNoteEditorHeader().GetComponent(), &workspace->getOverlay(),
                                                                &workspace->getTimeScrollbar(), &workspace->getNoteScrollbar() })
        part->setEnabled (hasContent);

    toolbar.setTrackSelected (hasNoteLayers);
}

void ZanticAraEditorView::NoteEditorClicked (juce::String trackKey)
{
    document.setAuditionTrack (trackKey);
}

void ZanticAraEditorView::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // The handler serves only the undo manager; other broadcasters are ignored.
    if (source != &undoManager)
        return;

    commandManager.commandStatusChanged();
    const auto layerKey = workspace->getNoteEditor().GetActiveNoteLayerKey();

    if (undoManager.canUndo() && layerKey.isNotEmpty())
        document.notifyNoteContentChanged (layerKey);
}

void ZanticAraEditorView::settingsChanged()
{
    ZanticEditorViewBase::settingsChanged();
    viewModel.SetMouseWheelAction (appSettings.GetMouseWheelAction());
}

void ZanticAraEditorView::resized()
{
    auto area = getLocalBounds();
    // The toolbar takes the top 56 pixels and the workspace the rest: 600 leaves 544, while a
    // height of 40 goes entirely to the toolbar.
    toolbar.setBounds (area.removeFromTop (juce::jmin (56, area.getHeight())));
    workspace->setBounds (area);
}
