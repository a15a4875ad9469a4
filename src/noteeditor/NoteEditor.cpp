/*
 * Holds the layers of one track and keeps them in step with the pitch model. SetTrack() drops the
 * old layers and builds new ones, ShowLayer() creates a missing layer from the model's results,
 * and SyncLayers() brings the set up to date later. The list of layers owns what exists,
 * shownLayers holds what is in view, and activeNoteLayer points at the layer being edited without
 * owning it, so it must be changed before that layer is dropped. Keys such as "track|region:midi"
 * link a layer to its results. The active layer, or else the track's group, also decides on
 * compact drum rows.
 */
#include "noteeditor/NoteEditor.h"

#include "analysis/DrumDecoder.h"
#include "analysis/MakeLogFrequencyTable.h"
#include "analysis/SpectrogramBase.h"
#include "core/AppSettings.h"
#include "editor/ViewScrollbarWithZoom.h"
#include "noteeditor/NoteEditorHeaderLink.h"
#include "noteeditor/NoteName.h"
#include "noteeditor/PianoVertical.h"
#include "noteeditor/ProgressGaugeGuiAttachment.h"
#include "noteeditor/SpectrogramBlock2d.h"
#include "noteeditor/ZanticNoteLayer.h"

#include <algorithm>
#include <set>

namespace
{
/** A magnifying glass, drawn here so that no picture file is needed. */
juce::MouseCursor makeZoomCursor()
{
    juce::Image image (juce::Image::ARGB, 24, 24, true);
    juce::Graphics g (image);
    const juce::Rectangle<float> lens (4.0f, 4.0f, 12.0f, 12.0f);

    g.setColour (juce::Colours::white.withAlpha (0.6f));
    g.fillEllipse (lens);
    g.setColour (juce::Colours::black);
    g.drawEllipse (lens, 2.0f);
    g.drawLine (14.5f, 14.5f, 21.0f, 21.0f, 3.0f);
    g.drawLine (7.0f, 10.0f, 13.0f, 10.0f, 1.5f);
    g.drawLine (10.0f, 7.0f, 10.0f, 13.0f, 1.5f);
    return juce::MouseCursor (image, 12, 12, 1.0f);
}
} // namespace

NoteEditor::NoteEditor (PlayHeadState& playHeadState, PitchModel& pitch, ViewModel& view, SongDataModel& song,
                        AppSettings& appSettings, juce::ApplicationCommandManager& commands, juce::UndoManager& undo,
                        juce::MidiKeyboardState& keyboard, bool ara)
    : ProgressMonitorSite ("Load Audio", "Loading Audio:", this),
      playHead (playHeadState),
      pitchModel (pitch),
      viewModel (view),
      songModel (song),
      settings (appSettings),
      commandManager (commands),
      undoManager (undo),
      keyboardState (keyboard),
      isAra (ara),
      resyncTimer ([safeThis = juce::Component::SafePointer<NoteEditor> (this)]
                   {
                       // Goes through a SafePointer, so a callback that comes after the editor's
                       // deletion finds null and does nothing.
                       if (auto* editor = safeThis.getComponent())
                           editor->RunResyncTimer();
                   })
{
    // From four ninths of a semitone below A0, so that each note is the centre of its nine rows.
    MakeLogFrequencyTable (rowFrequencies, spectrogramRowsPerSemitone, 26.803001750866855, 88);
    compactDrumRows = settings.GetPropertiesFile().getBoolValue ("CompactDrumRows", true);
    setOpaque (true);
    setWantsKeyboardFocus (true);

    // The note axis has 792 rows, 88 notes of nine rows. Axis and range are set before the editor
    // registers as a listener, so these changes do not call back into a half-built editor.
    if (viewModel.GetNoteAxisLength() != 792.0)
        viewModel.SetNoteAxisLength (792.0);

    if (viewModel.GetVisibleNoteRange() != juce::Range<double> (0.0, 792.0))
        viewModel.SetVisibleNoteRange ({ 0.0, 792.0 });

    zoomCursor = makeZoomCursor();

    pitchModel.addListener (this);
    viewModel.addListener (this);
    playHead.addListener (this);
    songModel.addListener (this);

    // Listening brings only later changes, so the current range is taken over by hand.
    visibleRangeChanged (viewModel.GetVisibleRange());
}

NoteEditor::~NoteEditor()
{
    // The slider's callback captures this editor and must be emptied before the editor is gone.
    if (verticalScrollbar != nullptr)
        verticalScrollbar->zoomSlider.onValueChange = nullptr;

    resyncTimer.stopTimer();
    // A note still sounding would otherwise stay on in the keyboard state with nobody left to end
    // it.
    releaseAuditionNote();
    interactionHold.release();
    songModel.removeListener (this);
    viewModel.removeListener (this);
    playHead.removeListener (this);
    pitchModel.removeListener (this);
    ClearProgressGauges();
}

//==============================================================================
void NoteEditor::SetHeader (NoteEditorHeaderLink* newHeader)
{
    header = newHeader;
}

void NoteEditor::AttachScrollbars (ViewScrollbarWithZoom* horizontal, ViewScrollbarWithZoom* vertical)
{
    // The scrollbar being replaced would otherwise go on zooming this editor.
    if (verticalScrollbar != nullptr)
        verticalScrollbar->zoomSlider.onValueChange = nullptr;

    horizontalScrollbar = horizontal;
    verticalScrollbar = vertical;
    showZoomOnScrollbars();

    if (vertical != nullptr)
    {
        vertical->autoFitButton.setCommandToTrigger (&commandManager, autoFitCommandId, true);
        vertical->zoomSlider.onValueChange = [this, vertical]
        {
            // The vertical slider sets the note zoom; the time zoom is passed on as it stands.
            SetZoom (timeZoom, vertical->zoomSlider.getValue());
        };
    }

    UpdateNoteScrollbar();
}

void NoteEditor::showZoomOnScrollbars()
{
    // Sent without notification, because the vertical slider's callback would call SetZoom()
    // again.
    if (horizontalScrollbar != nullptr)
        horizontalScrollbar->zoomSlider.setValue (timeZoom, juce::dontSendNotification);

    if (verticalScrollbar != nullptr)
        verticalScrollbar->zoomSlider.setValue (noteZoom, juce::dontSendNotification);
}

void NoteEditor::notifyContentChanged()
{
    const auto hasLayers = ! layers.empty(), hasShown = ! shownLayers.empty();
    // The two flags are copied, so each listener gets the same values even if an earlier one
    // changes the layers.
    listeners.call ([hasLayers, hasShown] (Listener& l) { l.EditorContentChanged (hasLayers, hasShown); });
}

void NoteEditor::NotifyClicked()
{
    listeners.call ([this] (Listener& l) { l.NoteEditorClicked (currentTrack); });
}

int NoteEditor::findGroupOfTrack() const
{
    return pitchModel.FindGroup (currentTrack);
}

bool NoteEditor::IsShown (const std::shared_ptr<ViewableLayer>& layer) const
{
    return std::find (shownLayers.begin(), shownLayers.end(), layer) != shownLayers.end();
}

bool NoteEditor::HasNoteLayers() const
{
    return std::any_of (layers.begin(), layers.end(),
                        [] (const auto& layer) { return dynamic_cast<const NoteLayer*> (layer.get()) != nullptr; });
}

juce::String NoteEditor::GetActiveNoteLayerKey() const
{
    return activeNoteLayer != nullptr ? activeNoteLayer->getName() : juce::String();
}

bool NoteEditor::IsCurrentTrack (const juce::String& key) const
{
    return PitchModel::SplitResultKey (key)[0] == currentTrack;
}

bool NoteEditor::IsDrumTrack() const
{
    // The active layer's own kind comes first; the group's flag counts only while no note layer is
    // active, as in the middle of a track change.
    if (activeNoteLayer != nullptr)
        return activeNoteLayer->IsDrumLayer();

    const auto g = findGroupOfTrack();
    return g >= 0 && pitchModel.IsDrumsGroup (g);
}

bool NoteEditor::IsCompactDrumMode() const
{
    return compactDrumRows && IsDrumTrack();
}

//==============================================================================
void NoteEditor::SetTrack (const juce::String& trackKey)
{
    // Setting the same track again does nothing; SyncLayers() is the way to refresh its layers.
    if (trackKey == currentTrack)
        return;

    releaseAuditionNote();

    if (header != nullptr)
        if (auto* lanes = header->GetLaneColumn())
            lanes->ReleaseSoundingNote();

    ClearProgressGauges();
    currentTrack = trackKey;

    resyncPending = false;
    // Read before the lists are cleared, since forgetHistoryOfDroppedLayers() needs to know
    // whether there was anything to drop.
    const auto hadLayers = ! layers.empty();

    // A drag has already moved its notes in the model's list: put them back while their layer
    // is still here to do it, as new results for the layer do.
    for (const auto& layer : layers)
        if (auto* noteLayer = dynamic_cast<NoteLayer*> (layer.get()))
            noteLayer->CancelDrag();

    // A tool gesture still running loses its layer here and is marked as cut. This has to come
    // before activeNoteLayer is cleared, and a cut noted earlier is kept.
    toolGestureCut = toolGestureCut || (toolGestureRunning && activeNoteLayer != nullptr);

    shownLayers.clear();
    layers.clear();
    activeNoteLayer = nullptr;
    forgetHistoryOfDroppedLayers (hadLayers);
    UpdateCompactMode();
    repaint();
    // Cleared after UpdateCompactMode(), which may just have used or set it: a range saved under
    // one track must not come back under another. Leaving compact mode then fits the notes
    // instead.
    savedNoteRange = {};

    const auto g = pitchModel.FindGroup (trackKey);

    // A track the model does not know leaves the editor empty, and the listeners are still told.
    if (g < 0)
    {
        notifyContentChanged();
        return;
    }

    const auto keys = pitchModel.GetRegionKeys (trackKey);

    for (const auto& k : keys)
    {
        // Called even when the midi view is off, because this is what creates the layer.
        // HideLayer() then takes it out of view, but it stays in the list of layers.
        ShowLayer (k + ":midi");

        if (! pitchModel.GetShowMidi (g))
            HideLayer (k + ":midi");

        if (pitchModel.GetShowNotes (g))
            ShowLayer (k + ":pitch");
    }

    // A loop of its own, so that the spectrograms are added after the note and pitch layers of all
    // regions.
    if (pitchModel.GetShowSpectrogram (g))
        for (const auto& k : keys)
            ShowLayer (k + ":spec");

    // The gauges were cleared above, so an analysis already under way for this track is announced
    // again to get its gauge.
    if (auto* controller = pitchModel.GetDocControllerCallbacks())
        if (controller->isAnalysing (trackKey))
            analysisJobStarted ("AudioToMidi", trackKey);
}

std::shared_ptr<ViewableLayer> NoteEditor::FindLayer (const juce::String& layerKey) const
{
    for (const auto& layer : layers)
        if (layer->getName() == layerKey)
            return layer;

    return {};
}

void NoteEditor::ShowLayer (const juce::String& layerKey)
{
    auto layer = FindLayer (layerKey);
    const auto parts = PitchModel::SplitResultKey (layerKey);
    const auto g = pitchModel.FindGroup (parts[0]);

    // "Lead|r1:midi" splits into "Lead", "r1" and "midi", and its results are stored under
    // "Lead|r1". Shorter keys can find an existing layer but not create one.
    if (layer == nullptr && parts.size() >= 3)
    {
        const auto resultKey = parts[0] + "|" + parts[1];

        if (parts[2] != "spec")
        {
            // The "midi" and "pitch" layers come from the same results, so one call creates
            // whichever of the two is missing.
            if (auto results = pitchModel.GetResults (resultKey))
                CreateResultLayers (resultKey, results, pitchModel.GetShowNotes (g), pitchModel.GetShowMidi (g));
        }
        else if (auto spectrogram = pitchModel.GetSpectrogram (parts[0], parts[1]))
        {
            AddSpectrogramLayer (resultKey, spectrogram, true);
        }

        // Looked up again, because the calls above only add to the list and may have added
        // nothing, for example when there are no results yet.
        layer = FindLayer (layerKey);
    }

    if (layer != nullptr)
    {
        if (activeNoteLayer == nullptr && ! layer->isSpectrogram())
            SetActiveNoteLayer (layer);

        // CreateResultLayers() may already have put the layer in view; without the test it would
        // be listed twice.
        if (! IsShown (layer))
        {
            shownLayers.push_back (layer);
            repaint();
        }

        if (auto* noteLayer = dynamic_cast<NoteLayer*> (layer.get()))
            noteLayer->SetFillNotes (! pitchModel.GetShowNotes (g));
    }

    UpdateNoteScrollbar();
    notifyContentChanged();
}

juce::Colour NoteEditor::noteColourFor (const AAudioToPitch::OutputResults& results, int g) const
{
    // Outside ARA the user's setting decides. In ARA the result's own colour comes first, where -1
    // means it has none, and then the group's.
    if (! isAra)
        return juce::Colour::fromString (settings.GetMidiNoteColor());

    if (results.noteColour != -1)
        return juce::Colour ((juce::uint32) results.noteColour);

    return pitchModel.GetGroupColour (g);
}

std::shared_ptr<APitchActivationsToNotes> NoteEditor::makeDecoderFor (const AAudioToPitch::OutputResults& results, int g) const
{
    if (results.isDrums)
    {
        const auto thresholds = pitchModel.GetDrumThresholds (g);
        return std::make_shared<DrumDecoder> (DrumDecoderParams::forTrack (pitchModel.GetNoteStart (g), thresholds, results.duration));
    }

    auto geometry = pitchModel.GetDisplayGeometry();

    // Without a display geometry there is no decoder; callers pass the null on to the layer.
    if (geometry == nullptr)
        return {};

    auto decoder = geometry->makeDecoder();

    if (decoder != nullptr && decoder->getParameters() != nullptr)
    {
        // Works on a copy and hands that to the decoder, so the parameters it was made with are
        // not changed in place.
        auto params = *decoder->getParameters();
        params.sensitivity = pitchModel.GetNoteStart (g);
        params.showPitchCurve = pitchModel.GetShowPitchbends (g);
        decoder->setSharedParameters (params);
    }

    return decoder;
}

// Brings an existing layer up to date with results. The decoder is replaced only on request;
// otherwise the layer keeps the one it has, with its present parameters.
void NoteEditor::refreshNoteLayerFromResults (NoteLayer& layer, const AAudioToPitch::OutputResults& results, int g, bool newDecoder)
{
    if (newDecoder)
        layer.SetDecoder (makeDecoderFor (results, g));

    layer.setSongRange (results.songStart, results.songEnd);
    layer.setSourceRange (results.sourceStart, results.sourceEnd);
    layer.SetActivations (results.activations);

    // Compares the list objects, not their notes: the same list is not set again, even if notes
    // within it have changed.
    if (layer.GetNotes() != results.notes)
        layer.SetNotes (results.notes);
}

void NoteEditor::CreateResultLayers (const juce::String& resultKey, std::shared_ptr<AAudioToPitch::OutputResults> results,
                                     bool showNotes, bool showMidi)
{
    if (results == nullptr)
        return;

    const auto g = pitchModel.FindGroup (resultKey);
    const auto colour = noteColourFor (*results, g);

    // Each kind is created only if its key is not there yet, so a second call with the same
    // results adds no duplicates.
    if (FindLayer (resultKey + ":midi") == nullptr)
    {
        auto layer = std::make_shared<ZanticNoteLayer> (resultKey + ":midi", colour.getARGB(), makeDecoderFor (*results, g), g,
                                                        this, &songModel, &pitchModel, &undoManager);
        layer->SetDrumMode (results->isDrums);
        layer->SetNotes (results->notes);
        layer->setSongRange (results->songStart, results->songEnd);
        layer->setSourceRange (results->sourceStart, results->sourceEnd);
        layer->SetActivations (results->activations);
        AddLayer (layer);

        if (showMidi)
        {
            shownLayers.push_back (layer);

            if (activeNoteLayer == nullptr)
            {
                SetActiveNoteLayer (layer);
                // Runs only when this layer becomes the active one for want of another, so the
                // layers of further regions leave the view where it is.
                fitNoteAxisToNewLayer (*layer);
            }
        }
    }

    const auto note = results->activations.find ("note");

    // The pitch picture needs a non-empty "note" activation and is not made for drums.
    if (! results->isDrums && note != results->activations.end() && note->second != nullptr && ! note->second->isEmpty()
        && FindLayer (resultKey + ":pitch") == nullptr)
    {
        if (auto geometry = pitchModel.GetDisplayGeometry())
        {
            auto picture = std::make_shared<SpectrogramBlock2d> (resultKey + ":pitch", note->second, 1, colour.getARGB(), *geometry);
            picture->setSongRange (results->songStart, results->songEnd);
            picture->setSourceRange (results->sourceStart, results->sourceEnd);
            AddLayer (picture);

            if (showNotes)
                shownLayers.push_back (picture);
        }
    }

    repaint();
}

void NoteEditor::fitNoteAxisToNewLayer (NoteLayer& layer)
{
    if (IsCompactDrumMode())
    {
        setViewNoteRange ({ 0.0, 792.0 });
        return;
    }

    auto list = layer.GetNotes();

    // An empty list has no range to fit; its (0, 0) would put the view below the axis.
    if (list == nullptr || list->notes.empty())
        return;

    const auto [low, high] = list->GetNoteRange();
    // Rows count down from the highest note. Notes 60 to 72 give 288 to 477, which is 189 rows or
    // 21 notes: the 13 in use and four more on each side.
    const auto top = 936.0 - 9.0 * high;
    setViewNoteRange ({ top, juce::jmax (top, 1017.0 - 9.0 * low) });
}

void NoteEditor::setViewNoteRange (juce::Range<double> range)
{
    if (viewModel.GetVisibleNoteRange() != range)
        viewModel.SetVisibleNoteRange (range);
}

void NoteEditor::AddSpectrogramLayer (const juce::String& resultKey, std::shared_ptr<SpectrogramBase> spectrogram, bool show)
{
    // A spectrogram that arrives for another track than the current one is ignored.
    if (! IsCurrentTrack (resultKey) || spectrogram == nullptr)
        return;

    const auto key = resultKey + ":spec";
    // Replaces a former spectrogram of this key. FindLayer() returns the first match, so with two
    // of them the older would be found.
    RemoveLayer (key);

    // The spectrogram object itself becomes the layer, so it must carry the key by which
    // FindLayer() looks for it.
    if (spectrogram->getName() != key)
        spectrogram->setName (key);

    AddLayer (spectrogram);

    if (show)
    {
        shownLayers.push_back (spectrogram);
        repaint();
    }
}

void NoteEditor::AddLayer (std::shared_ptr<ViewableLayer> layer)
{
    if (layer == nullptr)
        return;

    layers.push_back (layer);

    if (auto* noteLayer = dynamic_cast<NoteLayer*> (layer.get()))
        noteLayer->SetEditingEnabled (true);

    UpdateNoteScrollbar();
    notifyContentChanged();
}

void NoteEditor::HideLayer (const juce::String& layerKey)
{
    auto layer = FindLayer (layerKey);

    if (layer != nullptr && IsShown (layer))
    {
        shownLayers.erase (std::find (shownLayers.begin(), shownLayers.end(), layer));

        if (layer.get() == activeNoteLayer)
        {
            std::shared_ptr<ViewableLayer> next;

            for (const auto& shown : shownLayers)
                if (! shown->isSpectrogram())
                {
                    next = shown;
                    break;
                }

            if (next != nullptr)
            {
                SetActiveNoteLayer (next);
            }
            else
            {
                // With no successor nothing is left to edit. IsDrumTrack() now goes by the group,
                // so compact mode has to be worked out again.
                activeNoteLayer->SetEditingEnabled (false);
                activeNoteLayer = nullptr;
                UpdateCompactMode();
            }
        }

        repaint();
    }

    UpdateNoteScrollbar();

    if (shownLayers.empty())
        notifyContentChanged();
}

void NoteEditor::RemoveLayer (const juce::String& layerKey)
{
    // This shared pointer keeps the layer alive to the end of the method, past its removal from
    // both lists; the cast further down relies on that.
    auto layer = FindLayer (layerKey);

    if (layer == nullptr)
        return;

    // Puts notes moved by an unfinished drag back in the model's list while the layer can still do
    // it.
    if (auto* noteLayer = dynamic_cast<NoteLayer*> (layer.get()))
        noteLayer->CancelDrag();

    if (layer.get() == activeNoteLayer)
    {
        toolGestureCut = toolGestureCut || toolGestureRunning;
        activeNoteLayer->SetEditingEnabled (false);
        activeNoteLayer = nullptr;
        UpdateCompactMode();
    }

    shownLayers.erase (std::remove (shownLayers.begin(), shownLayers.end(), layer), shownLayers.end());
    layers.erase (std::remove (layers.begin(), layers.end(), layer), layers.end());
    forgetHistoryOfDroppedLayers (dynamic_cast<NoteLayer*> (layer.get()) != nullptr);
    repaint();

    if (layers.empty())
        notifyContentChanged();
}

void NoteEditor::SetActiveNoteLayer (std::shared_ptr<ViewableLayer> layer)
{
    auto* noteLayer = dynamic_cast<NoteLayer*> (layer.get());

    // Pictures and null are ignored, as is the layer that is already active, so callers need not
    // check.
    if (noteLayer == nullptr || noteLayer == activeNoteLayer)
        return;

    if (activeNoteLayer != nullptr)
        activeNoteLayer->SetEditingEnabled (false);

    // Set before UpdateCompactMode(), which reads the active layer to tell whether this is a drum
    // track.
    activeNoteLayer = noteLayer;
    UpdateCompactMode();
    noteLayer->SetEditingEnabled (true);
    noteLayer->SetTool (editTool);
    // The edit commands are ours only while a note layer is active.
    commandManager.commandStatusChanged();
    repaint();
}

void NoteEditor::SelectGroup (const juce::String& regionKey)
{
    for (const auto& layer : shownLayers)
    {
        if (layer->isSpectrogram())
            break;

        if (PitchModel::SplitResultKey (layer->getName())[1] == regionKey)
        {
            SetActiveNoteLayer (layer);
            return;
        }
    }
}

// Matches the layers to the model in three steps: collect those whose region is gone and refresh
// the rest, remove the collected ones, then show or hide each kind as the group's flags say.
// Layers that stay keep their identity, so the active layer survives unless its region went or it
// is hidden.
void NoteEditor::SyncLayers()
{
    const auto g = findGroupOfTrack();

    if (g < 0)
        return;

    const auto keys = pitchModel.GetRegionKeys (currentTrack);
    // Names are collected first, because RemoveLayer() erases from the list being walked and would
    // invalidate the loop.
    std::vector<juce::String> toRemove;

    for (const auto& layer : layers)
    {
        const auto parts = PitchModel::SplitResultKey (layer->getName());

        if (parts.size() != 3)
            continue;

        const auto resultKey = parts[0] + "|" + parts[1];

        if (std::find (keys.begin(), keys.end(), resultKey) == keys.end())
        {
            toRemove.push_back (layer->getName());
            continue;
        }

        if (auto* noteLayer = dynamic_cast<NoteLayer*> (layer.get()))
        {
            noteLayer->SetGroupIndexText (juce::String (g));
            auto results = pitchModel.GetResults (resultKey);

            // A different list object means new results. The layer keeps its decoder and its song
            // and source ranges here.
            if (results != nullptr && results->notes != noteLayer->GetNotes())
            {
                noteLayer->SetActivations (results->activations);
                noteLayer->SetNotes (results->notes);
            }
        }
    }

    for (const auto& key : toRemove)
        RemoveLayer (key);

    for (const auto& k : keys)
    {
        ShowLayer (k + ":midi");

        if (! pitchModel.GetShowMidi (g))
            HideLayer (k + ":midi");

        for (const auto& [kind, shown] : { std::pair<const char*, bool> { "pitch", pitchModel.GetShowNotes (g) },
                                           std::pair<const char*, bool> { "spec", pitchModel.GetShowSpectrogram (g) } })
        {
            if (shown)
                ShowLayer (k + ":" + kind);
            else
                HideLayer (k + ":" + kind);
        }
    }

    notifyContentChanged();
}

// Changes names only, so the layers stay in place: "Lead|r1:midi" renamed to "Vox" becomes
// "Vox|r1:midi".
void NoteEditor::RenameTrack (const juce::String& oldKey, const juce::String& newKey)
{
    if (oldKey != currentTrack)
        return;

    for (const auto& layer : layers)
    {
        const auto name = layer->getName();
        const auto bar = name.indexOfChar ('|');

        // The whole remainder after the first "|" is the region key and kind; it may hold
        // further bars of its own.
        if (bar >= 0 && name.substring (0, bar) == oldKey)
            layer->setName (newKey + name.substring (bar));
    }

    // Changed last: oldKey is a reference and may be currentTrack itself, in which case the loop
    // would no longer match the old names.
    currentTrack = newKey;
}

//==============================================================================
void NoteEditor::SetCompactDrumRows (bool compact)
{
    if (compact == compactDrumRows)
        return;

    compactDrumRows = compact;

    {
        auto& file = settings.GetPropertiesFile();
        // Held from the change to the save, so no other thread can alter the settings in between,
        // and given up at the end of the block, before the view is updated.
        const juce::ScopedLock lock (file.getLock());
        file.setValue ("CompactDrumRows", compact);

        if (file.needsToBeSaved())
            file.save();
    }

    UpdateCompactMode();

    // UpdateCompactMode() may just have restored the range from before compact mode; switching it
    // off by hand ends with the notes fitted instead.
    if (! compact && IsDrumTrack())
        AutoFitNotes();

    commandManager.commandStatusChanged();
}

// Compares the wanted mode with compactActive, the one last applied. The view range changes only
// when the two differ; the selection, scrollbar and header are updated at every call.
void NoteEditor::UpdateCompactMode()
{
    const auto on = IsCompactDrumMode();

    if (on != compactActive)
    {
        // Set before the view is touched, so a nested call from a listener finds no difference and
        // does not switch again.
        compactActive = on;
        ClearHoveredRow();

        if (on)
        {
            // Saved before the full axis is shown, so that leaving compact mode can return to it.
            // If nothing was saved, the notes are fitted.
            savedNoteRange = { visibleArea.getY(), visibleArea.getBottom() };
            setViewNoteRange ({ 0.0, 792.0 });
        }
        else if (! savedNoteRange.isEmpty())
        {
            viewModel.SetVisibleNoteRange (savedNoteRange);
        }
        else
        {
            AutoFitNotes();
        }
    }

    // Outside the test for a change, because another layer may have become active while the mode
    // stayed on.
    if (on && activeNoteLayer != nullptr)
        activeNoteLayer->DropHiddenFromSelection();

    UpdateNoteScrollbar();

    if (header != nullptr)
        header->UpdateDrumControls();

    repaint();
}

void NoteEditor::UpdateNoteScrollbar()
{
    // Compact mode always shows the whole axis, and an empty editor has nothing to scroll.
    if (verticalScrollbar != nullptr)
        verticalScrollbar->setEnabled (! shownLayers.empty() && ! (compactDrumRows && IsDrumTrack()));
}

//==============================================================================
void NoteEditor::AuditionNote (int note)
{
    // Channel 10 is the percussion channel in General MIDI.
    const auto channel = IsDrumTrack() ? 10 : 1;

    // A note already sounding is not struck again, so repeated calls during a drag within one row
    // do nothing.
    if (note == auditionNote && channel == auditionChannel)
        return;

    releaseAuditionNote();

    // A value outside 0 to 127 starts nothing, so passing -1 simply ends the current note.
    if (note >= 0 && note <= 127)
    {
        keyboardState.noteOn (channel, note, 1.0f);
        auditionNote = note;
        auditionChannel = channel;
    }
}

void NoteEditor::releaseAuditionNote()
{
    // Uses the channel stored at note-on; the track may have changed between drums and pitched
    // notes since, and an off on the other channel would leave the note hanging.
    if (auditionNote >= 0)
        keyboardState.noteOff (auditionChannel, auditionNote, 1.0f);

    // Any negative value means silence; it also differs from each playable note, so the next one
    // passes the test in AuditionNote().
    auditionNote = -99;
}

//==============================================================================
void NoteEditor::visibilityChanged()
{
    // Acts only when the editor comes into view with no layers at all.
    if (! isVisible() || ! layers.empty())
        return;

    for (int i = 0; i < pitchModel.GetNumGroups(); ++i)
        if (pitchModel.GetShowSpectrogram (i) || pitchModel.GetShowNotes (i) || pitchModel.GetShowMidi (i))
        {
            // One group with something to show is enough, as the refresh goes through all groups.
            // It waits 300 ms and happens in RunResyncTimer().
            resyncPending = true;
            resyncTimer.startTimer (300);
            return;
        }
}

void NoteEditor::RunResyncTimer()
{
    // Stopped first, since the timer repeats and the refresh is wanted once. The editor may have
    // been hidden during the wait, hence the test below.
    resyncTimer.stopTimer();

    if (isVisible())
        RefreshAllTrackLayers();
}

void NoteEditor::RefreshAllTrackLayers()
{
    for (int i = 0; i < pitchModel.GetNumGroups(); ++i)
    {
        const auto name = pitchModel.GetGroupName (i);

        // Replays the group's flags as if each had just been switched on: 0 stands for the
        // spectrogram, 1 for the notes and 2 for the midi view.
        if (pitchModel.GetShowSpectrogram (i))
            showLayerChanged (name, 0, true);

        if (pitchModel.GetShowNotes (i))
            showLayerChanged (name, 1, true);

        if (pitchModel.GetShowMidi (i))
            showLayerChanged (name, 2, true);
    }

    resyncPending = false;
}

//==============================================================================
void NoteEditor::ShowGauge (std::shared_ptr<GuiAttachment> gauge)
{
    if (gauge == nullptr)
        return;

    // addChildComponent() does not make its child visible, so this is needed. It does not take
    // ownership either: a shared pointer must be kept elsewhere while the gauge shows.
    gauge->setVisible (true);
    addChildComponent (gauge.get());
    gauge->setBounds (1, 2, gauge->getWidth(), gauge->getHeight());
}

void NoteEditor::HideGauge (std::shared_ptr<GuiAttachment> gauge)
{
    // A gauge that is already hidden, or that sits in another component, is left alone.
    if (gauge != nullptr && gauge->getParentComponent() == this)
        removeChildComponent (gauge.get());
}

void NoteEditor::ClearProgressGauges()
{
    while (! progressGauges.empty())
    {
        // The copy keeps the gauge alive while it is taken off the editor. Starting from the first
        // entry each time avoids holding an iterator across the erase.
        auto gauge = progressGauges.begin()->second;
        HideGauge (gauge);
        progressGauges.erase (progressGauges.begin());
    }
}

//==============================================================================
juce::ApplicationCommandTarget* NoteEditor::getNextCommandTarget()
{
    // Commands this editor does not handle go on to the nearest parent that is a command target.
    return findFirstTargetParentComponent();
}

