/*
 * Connects one workspace to the state, playhead and undo manager of a host without ARA, and runs
 * audio capture from it. A track is opened by restoreState, which settles on a key and hands it to
 * setEditingTrack; that tells the renderer, the model and the workspace, then starts listening to
 * the undo manager. Capture goes to the processor and comes back as takes and reports, which
 * decide the visible range and any warning. EditorContentChanged, called by the note editor and
 * from here, enables the parts and raises the idle overlay, so it needs the workspace to exist.
 */
#include "editor/ZanticNonAraEditorView.h"

#include "analysis/ClipWaveformCache.h"
#include "core/NonAraGlobalState.h"
#include "core/ZanticPluginProcessor.h"
#include "model/SongModelNonAra.h"
#include "noteeditor/NoteRowEditor.h"

namespace
{
ClipWaveformCache& clipCacheOf (NonAraGlobalState& state)
{
    if (state.clipWaveformCache == nullptr)
        state.clipWaveformCache = std::make_shared<ClipWaveformCache>();

    return *state.clipWaveformCache;
}

juce::Colour colourFromSetting (const juce::String& hex)
{
    // The text is read as ARGB: ff8040c0 is opaque with red 80, green 40 and blue c0, while the
    // six digits 8040c0 leave alpha at 0, fully transparent.
    return juce::Colour ((juce::uint32) hex.getHexValue64());
}
} // namespace

ZanticNonAraEditorView::ZanticNonAraEditorView (const Services& services, NonAraGlobalState& state, const NoteRowFactory& makeNoteRow)
    : ZanticEditorViewBase (services, false),
      nonAraState (state)
{
    songModel = state.songModel.get();
    auto* song = dynamic_cast<SongModelNonAra*> (songModel);
    jassert (song != nullptr);

    workspace = std::make_unique<WorkspaceComponentNonAra> (playHead, viewModel, pitchModel, *song, appSettings, clipCacheOf (state),
                                                            commandManager, undoManager, keyboardState, state, makeNoteRow);
    addAndMakeVisible (*workspace);

    noteEditorListened = dynamic_cast<NoteEditor*> (&workspace->getNoteEditor());

    // Null when the factory made a row that is not a NoteEditor; then no content notices arrive,
    // and setEditingTrack's own call to EditorContentChanged sets the parts.
    if (noteEditorListened != nullptr)
        noteEditorListened->addListener (this);

    setupToolbar();
    viewModel.SetMouseWheelAction (appSettings.GetMouseWheelAction());
    registerCommands();
    playHead.addListener (this);
}

ZanticNonAraEditorView::~ZanticNonAraEditorView()
{
    // Has to run while the workspace exists, because stopping a capture reaches into it.
    if (auto* renderer = processor != nullptr ? processor->getNonAraRenderer() : nullptr; renderer != nullptr && renderer->isCapturing())
        setCaptureActive (false);

    playHead.removeListener (this);
    undoManager.removeChangeListener (this);

    // The pointer leads into the workspace, so the listener is removed before the workspace goes.
    if (noteEditorListened != nullptr)
        noteEditorListened->removeListener (this);

    workspace.reset();
}

//==============================================================================
void ZanticNonAraEditorView::setEditingTrack (const juce::String& key)
{
    // The same key again skips the switch but still refreshes the parts below. The undo listener
    // is off during the switch and added at the end; adding one that is already there has no
    // effect.
    if (key != editingTrack)
    {
        undoManager.removeChangeListener (this);
        editingTrack = key;

        if (processor != nullptr)
            if (auto* renderer = processor->getNonAraRenderer())
                renderer->setCurrentTrack (key);

        if (key.isNotEmpty())
        {
            nonAraState.ensureTrack (key);
            pitchModel.RequestMissingNotes (key);
        }

        workspace->setEditingTrack (key, {});
    }

    auto& editor = workspace->getNoteEditor();
    EditorContentChanged (editor.HasLayers(), editor.HasNoteLayers());
    undoManager.addChangeListener (this);
}

void ZanticNonAraEditorView::restoreState()
{
    auto key = editorState.getProperty (editingTrackKey).toString();

    // A state saved before any editor was open names no track: the one the processor plays is it.
    if (key.isEmpty() && processor != nullptr && processor->getNonAraRenderer() != nullptr)
        key = processor->getNonAraRenderer()->getCurrentTrack();

    // A fresh random key per new instance: two projects' tracks never share their stored notes.
    if (key.isEmpty())
        key = juce::Uuid().toString();

    setEditingTrack (key);
    restoreSnapChoice();
    restoreVisibleRanges();
}

void ZanticNonAraEditorView::setInterfaceEnabled (bool enabled)
{
    ZanticEditorViewBase::setInterfaceEnabled (enabled);
    toolbar.setInterfaceEnabled (enabled);
    workspace->setEnabled (enabled);
}

void ZanticNonAraEditorView::applyColourSettings()
{
    const auto waveform = colourFromSetting (appSettings.GetWaveformColor());

    for (auto* lane : workspace->getLanes())
        lane->setClipColour (waveform);

    const auto note = colourFromSetting (appSettings.GetMidiNoteColor());
    const auto group = pitchModel.FindGroup (editingTrack);

    if (group < 0)
        return;

    pitchModel.SetGroupColour (editingTrack, note);

    for (const auto& key : pitchModel.GetRegionKeys (editingTrack))
    {
        juce::String track, region;
        // GetRegionKeys gives combined keys, while SetRegionColour takes track and region apart.
        // The colour's cast to int keeps its bits: 0xff8040c0 becomes -8372032.
        SplitTrackKey (key, track, region);
        pitchModel.SetRegionColour (track, region, (int) note.getARGB());
    }
}

NoteRowEditor* ZanticNonAraEditorView::getNoteEditor()
{
    // Null before the constructor has built the workspace and after the destructor reset it; the
    // command code reads that as having no note editor.
    return workspace != nullptr ? &workspace->getNoteEditor() : nullptr;
}

//==============================================================================
void ZanticNonAraEditorView::setCaptureActive (bool active)
{
    if (active)
    {
        workspace->showCaptureOverlay (true, true);

        if (processor == nullptr)
            return;

        const auto started = processor->startCapture (editingTrack);

        if (started.failed())
        {
            setCaptureButton (false);
            // The overlay is hidden before EditorContentChanged runs, as that raises the idle
            // overlay for an empty workspace only if none is visible.
            workspace->showCaptureOverlay (false, false);
            EditorContentChanged (workspace->getNoteEditor().HasLayers(), workspace->getNoteEditor().HasNoteLayers());
            showCaptureTrouble (TRANS ("Audio capture could not start"),
                                TRANS ("The capture folder cannot be written:") + "\n" + appSettings.GetCaptureFolder().getFullPathName()
                                    + "\n\n" + started.getErrorMessage() + "\n\n"
                                    + TRANS ("Choose another capture folder in the settings."));
        }

        return;
    }

    workspace->showCaptureOverlay (false, false);

    if (processor == nullptr || processor->getNonAraRenderer() == nullptr)
        return;

    // Counted before stopCapture, which can add reports: with 2 before and 4 after, only indices 2
    // and 3 are shown, and older trouble is not repeated.
    const auto reportsBefore = nonAraState.getCaptureReports().size();
    const auto result = processor->stopCapture();

    auto takes = result.earlierTakes;
    takes.push_back (result);
    // Example: a song ending at 10 with takes from -1 to 5 and from 8 to 12 gives taken -1 to 12,
    // and takesEnd grows from 10 to 14, the last end plus 2. Starting at the present end keeps a
    // short take from shrinking the song.
    auto anyPlayed = false;
    auto takesEnd = viewModel.GetSongRange().getEnd();
    juce::Range<double> taken;

    // A take recorded in a count-in starts below 0 and is still a clip: played is what counts.
    for (const auto& take : takes)
    {
        if (! take.hostPlayed || take.file == juce::File())
            continue;

        const juce::Range<double> span (take.start, take.start + take.length);
        // The first span replaces the empty range at 0; a union with it would stretch a take from
        // 8 to 12 into 0 to 12.
        taken = anyPlayed ? taken.getUnionWith (span) : span;
        anyPlayed = true;
        takesEnd = std::max (takesEnd, take.start + take.length + 2.0);
    }

    if (anyPlayed)
    {
        workspace->widenSongEnd (takesEnd);
        // Following the playhead left the view on the take's last, usually silent, seconds. A
        // host that stands at the take's end must not page the view off its start again.
        viewModel.SetVisibleRange (taken);
        workspace->showPlayheadWithoutFollowing();
    }
    else if (! workspace->getNoteEditor().HasLayers())
        workspace->showCaptureOverlay (true, false);

    const auto& reports = nonAraState.getCaptureReports();

    if (reports.size() > reportsBefore)
    {
        juce::StringArray lines;

        for (auto i = reportsBefore; i < reports.size(); ++i)
            lines.add ((reports[i].clipName.isNotEmpty() ? reports[i].clipName + ": " : juce::String()) + reports[i].message);

        showCaptureTrouble (TRANS ("Audio capture"), lines.joinIntoString ("\n\n"));
    }

    setCaptureButton (false);
}

void ZanticNonAraEditorView::setCaptureButton (bool on)
{
    // Set silently, so that the toolbar does not report the change as a capture request by the
    // user.
    if (auto* button = toolbar.getItemWithId (ZanticToolbarFactory::captureItem))
        button->setToggleState (on, juce::dontSendNotification);
}

void ZanticNonAraEditorView::showCaptureTrouble (const juce::String& title, const juce::String& message)
{
    nonAraState.showWarning (title, message);
}

//==============================================================================
void ZanticNonAraEditorView::resized()
{
    auto area = getLocalBounds();
    toolbar.setBounds (area.removeFromTop (std::min (56, area.getHeight())));
    workspace->setBounds (area);
}

void ZanticNonAraEditorView::EditorContentChanged (bool hasContent, bool hasNoteLayers)
{
    auto& editor = workspace->getNoteEditor();
    const std::initializer_list<juce::Component*> parts { &workspace->barTrack, &workspace->barsHeader, &workspace->getWaveformsView(),
                                                          &editor.GetComponent(), &workspace->getNoteEditorHeader().GetComponent(),
                                                          &workspace->getOverlay(), &workspace->getTimeScrollbar(),
                                                          &workspace->getNoteScrollbar() };

    for (auto* part : parts)
        part->setEnabled (hasContent);

    // An overlay already up is left alone, so a notice during a capture does not swap it for the
    // idle one.
    if (! hasContent && ! workspace->getCaptureOverlay().isVisible())
        workspace->showCaptureOverlay (true, false);

    toolbar.setTrackSelected (hasNoteLayers);
}

void ZanticNonAraEditorView::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &undoManager)
        return;

    commandManager.commandStatusChanged();

    // With nothing to undo, as after the history was cleared, the host's project is not marked.
    if (undoManager.canUndo())
        markHostProjectDirty();
}

void ZanticNonAraEditorView::settingsChanged()
{
    ZanticEditorViewBase::settingsChanged();
    applyColourSettings();
    viewModel.SetMouseWheelAction (appSettings.GetMouseWheelAction());
}
