/*
 * Keeps the note editor in step with the pitch model, the view model and the playhead. The
 * callbacks for one track compare it with the current track and return early for others. They then
 * find the affected layers by name, "track|region:kind", and update them in place, so the order of
 * names and renames matters to later lookups. Range callbacks turn song times into the percentages
 * held in visibleArea, while job callbacks add and remove progress gauges.
 */
#include "noteeditor/NoteEditor.h"

#include "analysis/SpectrogramBase.h"
#include "noteeditor/NoteEditorHeaderLink.h"
#include "noteeditor/PianoVertical.h"
#include "noteeditor/ProgressGaugeGuiAttachment.h"
#include "noteeditor/SpectrogramBlock2d.h"
#include "noteeditor/ZanticNoteLayer.h"

#include <set>

namespace
{
// Gives the suffix that ends a layer's name. An unknown kind yields an empty suffix, so the
// caller's key then ends in a bare colon.
const char* kindText (int kind)
{
    switch (kind)
    {
        case 0: return "spec";
        case 1: return "pitch";
        case 2: return "midi";
        case 3: return "onset";
        default: return "";
    }
}

// Job names without a text of their own are shown as they are.
juce::String gaugeLabelFor (const juce::String& jobName)
{
    if (jobName == "AudioToMidi")
        return "Extracting Drums";

    if (jobName == "Spectrogram")
        return "Computing Spectrogram";

    return jobName;
}
} // namespace

void NoteEditor::groupRenamed (juce::String oldKey, juce::String newKey)
{
    RenameTrack (oldKey, newKey);
}

void NoteEditor::showLayerChanged (juce::String track, int kind, bool shown)
{
    if (track != currentTrack || ! isVisible())
        return;

    // A region can have several layers, so a set is used to handle each "track|region" once.
    std::set<juce::String> keys;

    for (const auto& layer : layers)
    {
        const auto parts = PitchModel::SplitResultKey (layer->getName());

        if (parts.size() >= 2 && parts[0] == track)
            keys.insert (parts[0] + "|" + parts[1]);
    }

    for (const auto& key : keys)
    {
        const auto layerKey = key + ":" + kindText (kind);

        if (shown)
            ShowLayer (layerKey);
        else
            HideLayer (layerKey);
    }

    // Notes are filled while the region's pitch picture is hidden or missing, and not filled while
    // it shows, so that the picture can be seen behind them. This runs after the loop above
    // because it reads the new shown states. Kind 0, the spectrogram, has no part in that choice.
    if (kind != 0)
        for (const auto& key : keys)
        {
            const auto pitch = FindLayer (key + ":pitch");
            const auto pitchHidden = pitch == nullptr || ! IsShown (pitch);
            const auto midi = FindLayer (key + ":midi");

            if (midi != nullptr && IsShown (midi))
                if (auto* noteLayer = dynamic_cast<NoteLayer*> (midi.get()))
                    noteLayer->SetFillNotes (pitchHidden);
        }

    UpdateNoteScrollbar();
}

// Existing layers of the region are refreshed in place; new ones are created further down when a
// needed one is missing. Results that are gone, or a key without a group, change nothing.
void NoteEditor::resultsChanged (juce::String resultKey, bool showMidi, bool showNotes)
{
    if (! IsCurrentTrack (resultKey))
        return;

    auto results = pitchModel.GetResults (resultKey);
    const auto g = pitchModel.FindGroup (resultKey);

    if (results == nullptr || g < 0)
        return;

    const auto parts = PitchModel::SplitResultKey (resultKey);
    const auto key = parts[0] + "|" + parts[1];
    auto midi = std::dynamic_pointer_cast<NoteLayer> (FindLayer (key + ":midi"));

    if (midi != nullptr)
    {
        const auto drumFlagChanges = midi->IsDrumLayer() != results->isDrums;

        // When a region turns from pitched to drums or back, the layer's drum mode is set first,
        // since compact mode, the tool and the command states are then brought up to date with it.
        if (drumFlagChanges)
        {
            midi->SetDrumMode (results->isDrums);
            UpdateCompactMode();

            // The current tool is set again on the active layer, now that its drum mode is
            // different.
            if (midi.get() == activeNoteLayer)
                midi->SetTool (editTool);

            commandManager.commandStatusChanged();
        }

        // The last argument is also true for a layer that has just left drum mode, where
        // results->isDrums alone would be false.
        refreshNoteLayerFromResults (*midi, *results, g, results->isDrums || drumFlagChanges);
    }

    auto pitch = std::dynamic_pointer_cast<SpectrogramBlock2d> (FindLayer (key + ":pitch"));
    // The pitch picture is drawn from the "note" activations, which may be absent, null or empty;
    // the old picture then stays.
    const auto note = results->activations.find ("note");
    const auto hasNoteBlock = note != results->activations.end() && note->second != nullptr && ! note->second->isEmpty();

    if (pitch != nullptr && ! results->isDrums && hasNoteBlock)
    {
        pitch->SetBlock (note->second);
        pitch->setSongRange (results->songStart, results->songEnd);
        pitch->setSourceRange (results->sourceStart, results->sourceEnd);
        repaint();
    }

    // Drum results do not need a pitch layer, so its absence leads to new layers for pitched
    // results only.
    if (midi == nullptr || (! results->isDrums && pitch == nullptr))
        CreateResultLayers (key, results, showNotes, showMidi);

    UpdateNoteScrollbar();
    repaint();
}

void NoteEditor::spectrogramChanged (juce::String resultKey, std::shared_ptr<SpectrogramBase> layer, bool shown)
{
    if (IsCurrentTrack (resultKey))
        AddSpectrogramLayer (resultKey, std::move (layer), shown);
}

// The region argument is not used: each note layer is refreshed from its own region's results.
void NoteEditor::regionNotesChanged (const juce::String& track, juce::String)
{
    if (track != currentTrack)
        return;

    for (const auto& layer : layers)
    {
        auto* noteLayer = dynamic_cast<NoteLayer*> (layer.get());

        if (noteLayer == nullptr)
            continue;

        const auto parts = PitchModel::SplitResultKey (layer->getName());

        if (parts.size() < 2)
            continue;

        // The region's results may be missing, in which case its layer keeps the notes it has.
        if (auto results = pitchModel.GetResults (parts[0] + "|" + parts[1]))
            refreshNoteLayerFromResults (*noteLayer, *results, pitchModel.FindGroup (track), results->isDrums);
    }

    repaint();
}

void NoteEditor::regionRemoved (const juce::String& track, const juce::String& region)
{
    if (track != currentTrack)
        return;

    for (const auto* kind : { "spec", "pitch", "midi" })
        RemoveLayer (track + "|" + region + ":" + kind);
}

void NoteEditor::regionColourChanged (const juce::String& track, const juce::String& region, int argb)
{
    if (track != currentTrack)
        return;

    for (const auto* kind : { "spec", "pitch", "midi" })
        if (auto layer = FindLayer (track + "|" + region + ":" + kind))
            layer->setColour ((juce::uint32) argb);

    repaint();
}

void NoteEditor::regionPlaybackRangeChanged (const juce::String& track, const juce::String& region, double, double start, double end)
{
    if (track != currentTrack)
        return;

    // The song range: the region moved on the time line, its notes keep their source times.
    for (const auto* kind : { "spec", "pitch", "midi" })
        if (auto layer = FindLayer (track + "|" + region + ":" + kind))
            layer->changeSongRange (start, end);

    repaint();
}

// Changes which part of the recording the layers show; regionPlaybackRangeChanged changes where on
// the time line they sit.
void NoteEditor::regionSourceRangeChanged (const juce::String& track, const juce::String& region, double, double start, double end)
{
    if (track != currentTrack)
        return;

    for (const auto* kind : { "spec", "pitch", "midi" })
        if (auto layer = FindLayer (track + "|" + region + ":" + kind))
            layer->changeSourceRange (start, end);

    repaint();
}

// The layer name holds the region key, and lookups such as noteLayerPlayedAt match on it, so a
// layer left with the old name would no longer be found. No test of the current track is needed,
// as the full key includes the track.
void NoteEditor::regionKeyRenamed (const std::string& track, const std::string& oldRegion, const std::string& newRegion)
{
    const juce::String t (track), o (oldRegion), n (newRegion);

    for (const auto* kind : { "spec", "pitch", "midi" })
        if (auto layer = FindLayer (t + "|" + o + ":" + kind))
            layer->setName (t + "|" + n + ":" + kind);

    repaint();
}

void NoteEditor::algoNameChanged (const juce::String& track, const juce::String&)
{
    if (track != currentTrack)
        return;

    UpdateCompactMode();
    commandManager.commandStatusChanged();
}

void NoteEditor::groupParameterChanged (juce::String track, int, int parameterId, float value, juce::String text)
{
    if (track != currentTrack)
        return;

    // Parameter 6 carries an instrument name in its text. That instrument's sensitivity goes to
    // the pitched note layers as parameter 1; drum layers are left alone, and an unknown
    // instrument changes no layer.
    if (parameterId == 6)
    {
        const auto* instrument = pitchModel.GetInstrumentSettings (text.toStdString());

        for (const auto& layer : layers)
            if (auto* noteLayer = dynamic_cast<NoteLayer*> (layer.get()))
                if (! noteLayer->IsDrumLayer() && instrument != nullptr)
                    noteLayer->setParameter (1, instrument->sensitivity, {});

        repaint();
        return;
    }

    for (const auto& layer : layers)
    {
        // A false return from setParameter ends the work for that layer, so progress and stored
        // notes are touched only for layers that report a change.
        if (layer->isSpectrogram() || ! layer->setParameter (parameterId, value, text.toStdString()))
            continue;

        const auto parts = PitchModel::SplitResultKey (layer->getName());
        const auto resultKey = parts[0] + "|" + (parts.size() > 1 ? parts[1] : juce::String());
        pitchModel.ResetProgress (resultKey);

        // The layer's notes are put back into the results, so that the model and the editor go on
        // with the same list.
        if (auto* noteLayer = dynamic_cast<NoteLayer*> (layer.get()))
            if (auto results = pitchModel.GetResults (resultKey))
                results->notes = noteLayer->GetNotes();

        repaint();
    }
}

void NoteEditor::analysisJobStarted (const juce::String& jobName, const juce::String& track)
{
    if (track != currentTrack)
        return;

    const auto name = jobName.toStdString();

    // Gauges are keyed by job name, so a second start of a running job does not add another.
    if (progressGauges.count (name) != 0)
        return;

    auto gauge = std::make_shared<ProgressGaugeGuiAttachment> (gaugeLabelFor (jobName), nullptr);
    gauge->SetIndeterminate();
    progressGauges[name] = gauge;
    ShowGauge (gauge);
}

void NoteEditor::analysisJobFinished (const juce::String& jobName, const juce::String& track)
{
    if (track != currentTrack)
        return;

    const auto it = progressGauges.find (jobName.toStdString());

    if (it == progressGauges.end())
        return;

    // The gauge must be hidden before the erase, which invalidates the iterator that leads to it.
    HideGauge (it->second);
    progressGauges.erase (it);
}

//==============================================================================
void NoteEditor::visibleRangeChanged (const juce::Range<double>& range)
{
    lastVisibleTimeRange = range;
    const auto songLength = viewModel.GetSongRange().getLength();

    // Without a song there is nothing to divide by; a zero width makes XToTime return the left
    // edge for each x.
    if (songLength <= 0.0)
    {
        visibleArea.setWidth (0.0);
        return;
    }

    // Seconds become percent of the song: in a song of 200 s, the range 50 to 100 s gives x0 = 25,
    // x1 = 50 and a width of 25.
    const auto x1 = 100.0 * range.getEnd() / songLength;
    const auto x0 = juce::jmin (100.0 * range.getStart() / songLength, x1);
    SetVisibleArea ({ x0, visibleArea.getY(), x1 - x0, visibleArea.getHeight() });
    // SetVisibleArea takes timeZoom from a width rounded to whole percent, so it is set again here
    // from the exact range. With 0.3 s of 200 s visible the rounded width is 0, but the zoom must
    // be 0.0015. The scrollbars are then updated with that value.
    timeZoom = viewModel.GetVisibleRange().getLength() / songLength;
    showZoomOnScrollbars();
    repaint();
}

void NoteEditor::visibleNoteRangeChanged (const juce::Range<double>& range)
{
    // The rows are about to move under a resting pointer, so the old highlight would no longer
    // match it.
    ClearHoveredRow();
    SetVisibleArea ({ visibleArea.getX(), range.getStart(), visibleArea.getWidth(), range.getLength() });
}

void NoteEditor::playingChanged (bool isPlaying)
{
    if (isPlaying)
        viewModel.FollowPlayhead (playHead.GetDisplayPlayheadTime());
}

void NoteEditor::barMapChanged()
{
    repaint();
}

void NoteEditor::OnPlayheadMoved (double timeSeconds)
{
    if (! isVisible())
        return;

    // The view follows the playhead only while no interaction is counted, so it does not slide
    // away under a drag. The lane column below follows the playing keys in either case.
    if (viewModel.GetInteractionCount() == 0)
        viewModel.FollowPlayhead (timeSeconds);

    if (header != nullptr)
        if (auto* lanes = header->GetLaneColumn())
            lanes->FollowKeyAt (timeSeconds);
}
