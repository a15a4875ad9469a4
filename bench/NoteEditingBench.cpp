// One drag step and one undo of a drag with 2,000 selected notes of a 20,000-note list.
// The baseline moves the same notes one by one (a removal and an insertion each), as a drag
// of fewer than 32 notes does.
#include "OneDrumTake.h"

#include "noteeditor/NoteEditor.h"
#include "noteeditor/NoteLayer.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double trackSeconds = 20000.0 / 24.0;
constexpr int selectedCount = 2000;

/** A 20,000-note drum track in a 1600 x 800 editor showing 100 s; 2,000 notes from 100 s on selected. */
struct DragScene  : NoteEditorModels
{
    std::unique_ptr<NoteEditor> editor;
    NoteLayer* layer = nullptr;

    DragScene()
    {
        addDenseDrumTake (pitchModel, controller, trackSeconds);

        viewModel.SetSongRange ({ 0.0, trackSeconds });
        viewModel.SetVisibleRange (90.0, 190.0);
        song.SetSnapEnabled (false);
        editor = std::make_unique<NoteEditor> (playHead, pitchModel, viewModel, song, settings, commands, undo, keyboard, false);
        editor->setBounds (0, 0, 1600, 800);
        editor->SetTrack ("kit");
        layer = editor->GetActiveNoteLayer();

        auto& notes = layer->GetNotes()->notes;
        const auto first = (size_t) (100.0 * 24.0);

        for (size_t i = first; i < first + selectedCount; ++i)
            layer->Select (notes[i].get(), false);
    }

    juce::MouseEvent event (juce::Point<float> p, juce::Point<float> press)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, editor.get(), editor.get(), now, press, now, 1, true);
    }

    /** Presses on the first selected note and starts the drag. */
    juce::Point<float> startDrag()
    {
        const auto* n = layer->GetSelection().front();
        const auto geometry = layer->GetRowGeometry();
        const auto top = layer->RowTopOf (n->note, geometry);
        const juce::Point<float> press { editor->TimeToX (n->startTime) + 3.0f,
                                         (float) (editor->NoteToY (top) + editor->NoteToY (top + geometry.rowUnits)) * 0.5f };
        layer->HandleMouseDown (event (press, press));
        layer->HandleMouseDrag (event (press + juce::Point<float> (5.0f, 0.0f), press));
        return press;
    }
};

void BM_NoteEditingDragStep (benchmark::State& state)
{
    DragScene scene;
    const auto press = scene.startDrag();
    float dx = 6.0f;

    for (auto _ : state)
    {
        scene.layer->HandleMouseDrag (scene.event (press + juce::Point<float> (dx, 0.0f), press));
        dx = dx > 40.0f ? 6.0f : dx + 1.0f;   // a new time step every time
    }

    state.counters["selected"] = scene.layer->GetSelectionCount();
    state.counters["notes"] = (double) scene.layer->GetNotes()->notes.size();
}

void BM_OneByOneMoveBaseline (benchmark::State& state)
{
    DragScene scene;
    auto& list = *scene.layer->GetNotes();
    const auto selection = scene.layer->GetSelection();
    float shift = 0.01f;

    for (auto _ : state)
    {
        for (auto* n : selection)
        {
            auto held = list.Remove (n);
            held->startTime += shift;
            held->endTime += shift;
            list.Insert (std::move (held));
        }

        shift = -shift;
    }
}

void BM_NoteEditingUndoOfDrag (benchmark::State& state)
{
    DragScene scene;
    const auto press = scene.startDrag();
    scene.layer->HandleMouseDrag (scene.event (press + juce::Point<float> (40.0f, 0.0f), press));
    scene.layer->HandleMouseUp (scene.event (press + juce::Point<float> (40.0f, 0.0f), press));
    auto undo = true;

    for (auto _ : state)
    {
        scene.editor->PerformUndoRedo (undo);   // undo and redo alternate, each one swap of 2,000 notes
        undo = ! undo;
    }

    state.counters["steps"] = scene.undo.getUndoDescriptions().size() + scene.undo.getRedoDescriptions().size();
}
} // namespace

BENCHMARK (BM_NoteEditingDragStep)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_OneByOneMoveBaseline)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_NoteEditingUndoOfDrag)->Unit (benchmark::kMillisecond);
