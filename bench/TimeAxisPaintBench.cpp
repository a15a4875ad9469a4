#include "editor/EditorOverlayComponent.h"
#include "lookandfeel/SharedLookAndFeel.h"
#include "model/SongModelNonAra.h"
#include "noteeditor/BarTrack.h"

#include <benchmark/benchmark.h>

namespace
{
/** One editor frame of the time axis: the ruler (34 px) and the overlay (grid lines, a
    selection, the loop shade) over a 10-minute song at 120 bpm in 4/4 with a 1/16 grid,
    1920 px wide. The workspace's playhead timer repaints every 16 ms, so a frame must stay
    well below that. */
struct TimeAxisFrame
{
    static constexpr double songSeconds = 600.0;

    TimeAxisFrame()
    {
        PlayHeadSnapshot first, last;
        first.barNumber = 1;
        last.timeSeconds = songSeconds;
        last.ppqPosition = last.ppqOfLastBarStart = songSeconds * 2.0;
        last.barNumber = (int) (songSeconds / 2.0) + 1;
        first.validFlags = first.hostFlags = last.validFlags = last.hostFlags = 0x7d;
        song.AddPlayHeadSnapshots ({ first, last });
        song.SetSnapSettings (0.25, false, "1/16");

        model.SetSongRange ({ 0.0, songSeconds });
        workspace.setSize (1920, 400);
        workspace.addAndMakeVisible (ruler);
        workspace.addAndMakeVisible (overlay);
        ruler.setBounds (0, 0, 1920, 34);
        overlay.setBounds (0, 0, 1920, 400);

        juce::AudioPlayHead::PositionInfo position;
        position.setIsLooping (true);
        playHead.update (position, false);
        playHead.deliverHostChanges();
    }

    void show (double zoom, double centreSeconds)
    {
        const auto length = zoom * songSeconds;
        model.SetVisibleRange ({ centreSeconds - length / 2.0, centreSeconds + length / 2.0 });
        model.SetTimeSelection ({ (float) (centreSeconds - length / 8.0), (float) (centreSeconds + length / 8.0) });
        playHead.SetLoopRange ({ (float) (centreSeconds - length / 4.0), (float) (centreSeconds + length / 4.0) });
        overlay.SetPlayheadTime (centreSeconds);
        ruler.getPlayheadMarker().SetTime (centreSeconds);
    }

    /** As a window paints them: each child clipped to its own bounds. (Painting the ruler on
        its own, unclipped, filled its background over the whole frame.) */
    void paint (juce::Graphics& g)
    {
        workspace.paintEntireComponent (g, false);
    }

    std::shared_ptr<ZanticLookAndFeel> lookAndFeel = GetSharedLookAndFeel();
    PlayHeadState playHead;
    ViewModel model { &playHead };
    SongModelNonAra song;
    juce::Component workspace;
    BarTrack ruler { playHead, model, song, true };
    EditorOverlayComponent overlay { &playHead, &model, &song, &ruler };
};

void paintFrames (benchmark::State& state, double zoom)
{
    TimeAxisFrame frame;
    frame.show (zoom, 300.0);
    juce::Image image (juce::Image::ARGB, 1920, 400, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        frame.paint (g);
        benchmark::DoNotOptimize (image.getPixelAt (960, 200));
    }
}

/** The baseline: what clearing the same frame costs. */
void TimeAxisBaselineClearFrame (benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, 1920, 400, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::darkgrey);
        benchmark::DoNotOptimize (image.getPixelAt (960, 200));
    }
}

void TimeAxisPaintClosestZoom (benchmark::State& state)    { paintFrames (state, 0.003); }
void TimeAxisPaintWidestZoom (benchmark::State& state)     { paintFrames (state, 1.0); }
void TimeAxisPaintOneMinute (benchmark::State& state)      { paintFrames (state, 0.1); }
} // namespace

BENCHMARK (TimeAxisBaselineClearFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (TimeAxisPaintClosestZoom)->Unit (benchmark::kMillisecond);
BENCHMARK (TimeAxisPaintOneMinute)->Unit (benchmark::kMillisecond);
BENCHMARK (TimeAxisPaintWidestZoom)->Unit (benchmark::kMillisecond);
