// Painting the note editor: 1600 x 800 px in compact drum mode, with JUCE's software renderer.
// The baseline fills two paths per note, as a painter without the cached marker would.
#include "OneDrumTake.h"

#include "lookandfeel/SharedLookAndFeel.h"
#include "noteeditor/NoteEditor.h"
#include "noteeditor/NoteLayer.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double trackSeconds = 600.0;

/** A 10-minute drum track of about 24 hits a second in a 1600 x 800 editor. */
struct PaintScene  : NoteEditorModels
{
    std::shared_ptr<ZanticLookAndFeel> lookAndFeel = GetSharedLookAndFeel();
    std::unique_ptr<NoteEditor> editor;
    juce::Image canvas { juce::Image::ARGB, 1600, 800, true };

    PaintScene()
    {
        addDenseDrumTake (pitchModel, controller, trackSeconds);

        viewModel.SetSongRange ({ 0.0, trackSeconds });
        editor = std::make_unique<NoteEditor> (playHead, pitchModel, viewModel, song, settings, commands, undo, keyboard, false);
        editor->setLookAndFeel (lookAndFeel.get());
        editor->setBounds (0, 0, 1600, 800);
        editor->SetTrack ("kit");
    }

    ~PaintScene()
    {
        editor->setLookAndFeel (nullptr);
    }

    /** Shows enough seconds from 60 s on for about that many notes. */
    int showNotes (int count)
    {
        const auto seconds = count <= 0 ? trackSeconds : count / 24.0;
        const auto start = count <= 0 ? 0.0 : 60.0;
        viewModel.SetVisibleRange (start, start + seconds);

        auto list = editor->GetActiveNoteLayer()->GetNotes();
        int visible = 0;

        for (const auto& n : list->notes)
            visible += (n->startTime >= start && n->startTime < start + seconds) ? 1 : 0;

        return visible;
    }

    void paint()
    {
        juce::Graphics g (canvas);
        editor->paintEntireComponent (g, false);
    }
};

void BM_NoteEditorPaint (benchmark::State& state)
{
    PaintScene scene;
    const auto visible = scene.showNotes ((int) state.range (0));
    scene.paint();   // markers drawn into the cache once

    for (auto _ : state)
        scene.paint();

    state.counters["visibleNotes"] = visible;
}

/** What painting costs when each note fills two paths (a black rim and the body). */
void BM_PathFilledMarkersBaseline (benchmark::State& state)
{
    PaintScene scene;
    scene.showNotes ((int) state.range (0));
    auto& layer = *scene.editor->GetActiveNoteLayer();
    auto& editor = *scene.editor;
    const auto geometry = layer.GetRowGeometry();
    juce::Path triangle;
    triangle.addTriangle (0.0f, -1.0f, 1.0f, 0.0f, 0.0f, 1.0f);
    const auto visible = scene.viewModel.GetVisibleRange();

    for (auto _ : state)
    {
        juce::Graphics g (scene.canvas);
        g.fillAll (juce::Colours::black);

        for (const auto& n : layer.GetNotes()->notes)
        {
            if (n->startTime < visible.getStart() || n->startTime > visible.getEnd())
                continue;

            const auto top = layer.RowTopOf (n->note, geometry);
            const auto cy = (float) (editor.NoteToY (top) + editor.NoteToY (top + geometry.rowUnits)) * 0.5f;
            const auto x = editor.TimeToX (n->startTime);
            const auto h = geometry.markerHalf;
            g.setColour (juce::Colours::black);
            g.fillPath (triangle, juce::AffineTransform::scale (h).translated (x, cy));
            g.setColour (juce::Colours::orange.withMultipliedBrightness (n->velocity));
            g.fillPath (triangle, juce::AffineTransform::scale (h - 1.0f).translated (x, cy));
        }
    }
}
} // namespace

BENCHMARK (BM_NoteEditorPaint)->Arg (1000)->Arg (0)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PathFilledMarkersBaseline)->Arg (1000)->Unit (benchmark::kMillisecond);
