#include "analysis/CaptureClipFile.h"
#include "analysis/ClipWaveformCache.h"
#include "core/NonAraGlobalState.h"
#include "editor/WorkspaceComponentNonAra.h"
#include "lookandfeel/SharedLookAndFeel.h"
#include "model/SongModelNonAra.h"
#include "platform/MessageLoopStep.h"

#include <benchmark/benchmark.h>

#include <ctime>

namespace
{
double processCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

void dispatchPending()
{
    for (int i = 0; i < 1000 && juce::detail::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

/** Runs the message loop (timers included) for that long, blocking while nothing is posted. */
void runMessageLoopFor (int milliseconds)
{
    struct Stopper  : juce::Timer
    {
        void timerCallback() override   { done = true; stopTimer(); }
        bool done = false;
    } stopper;

    stopper.startTimer (milliseconds);

    while (! stopper.done)
        juce::detail::dispatchNextMessageOnSystemQueue (false);
}

/** Eight seconds of drum-like bursts: a loud decaying hit every half second over soft noise. */
bool writeBurstsWav (const juce::File& file)
{
    constexpr double rate = 48000.0;
    const int length = (int) (8.0 * rate);
    juce::AudioBuffer<float> audio (2, length);
    juce::Random random (7);

    for (int i = 0; i < length; ++i)
    {
        const auto sinceHit = std::fmod ((double) i / rate, 0.5);
        const auto level = 0.02 + 0.8 * std::exp (-sinceHit * 30.0);
        const auto s = (float) (level * (random.nextFloat() * 2.0 - 1.0));
        audio.setSample (0, i, s);
        audio.setSample (1, i, s);
    }

    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 16, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, length);
}

/** A non-ARA workspace with the real note row and one lane of two 8-s captured clips, showing
    0..10 s, with analysis switched off so that only the views cost anything. */
struct WorkspaceScene
{
    WorkspaceScene (int width, int height, bool withWorkspace = true)
    {
        folder.createDirectory();
        state->setAudioToMidiTaskFactory ([] (const auto&) { return std::unique_ptr<AudioToMidiTask_NonAra>(); });
        state->setSpectrogramTaskFactory ([] (const auto&) { return std::unique_ptr<NonAraSpectrogramTask>(); });
        state->settings.SetCaptureFolder (folder.getFullPathName());
        playHead.SetHostTimeProvider ([this] { return hostTime; });

        for (auto [name, start] : { std::pair<const char*, double> { "loop1.wav", 0.0 }, { "loop2.wav", 8.5 } })
        {
            writeBurstsWav (CaptureClipFile::resolve (folder, name));
            state->addCapturedClip ("kit", name, start, 8.0);
        }

        if (! withWorkspace)
            return;

        workspace = std::make_unique<WorkspaceComponentNonAra> (
            playHead, viewModel, state->pitchModel, *dynamic_cast<SongModelNonAra*> (state->songModel.get()), state->settings,
            *state->clipWaveformCache, commands, undo, state->keyboardState, *state);
        workspace->setLookAndFeel (lookAndFeel.get());
        workspace->setBounds (0, 0, width, height);
        workspace->setVisible (true);
        workspace->setEditingTrack ("kit", {});
        viewModel.SetVisibleRange (0.0, 10.0);

        // Let the clips' peaks arrive before anything is measured.
        juce::Image warm (juce::Image::ARGB, width, height, true);

        for (int i = 0; i < 50; ++i)
        {
            juce::Graphics g (warm);
            workspace->paintEntireComponent (g, false);
            runMessageLoopFor (20);
        }
    }

    ~WorkspaceScene()
    {
        if (workspace != nullptr)
            workspace->setLookAndFeel (nullptr);

        workspace.reset();
        state.reset();
        folder.deleteRecursively();
    }

    /** The playhead timer after the host moved on to t. */
    void moveTo (double t)
    {
        hostTime = t;
        playHead.SetHostTimeProvider ([this] { return hostTime; });   // asks for a fresh display time
        workspace->timerCallback();
    }

    /** Where the overlay's line and the ruler's marker are drawn, in workspace pixels. */
    juce::RectangleList<int> playheadAreas() const
    {
        juce::RectangleList<int> areas;
        auto& line = workspace->getOverlay().getPlayheadMarker();
        auto& marker = workspace->barTrack.getPlayheadMarker();
        areas.add (workspace->getLocalArea (&line, line.getLocalBounds()));
        areas.add (workspace->getLocalArea (&marker, marker.getLocalBounds()));
        return areas;
    }

    juce::File folder = juce::File::createTempFile ("zantic-workspace-bench");
    std::shared_ptr<ZanticLookAndFeel> lookAndFeel = GetSharedLookAndFeel();
    std::unique_ptr<NonAraGlobalState> state = makeNonAraGlobalState();
    PlayHeadState playHead;
    ViewModel viewModel { &playHead };
    juce::UndoManager undo;
    juce::ApplicationCommandManager commands;
    std::optional<double> hostTime = 0.0;
    std::unique_ptr<WorkspaceComponentNonAra> workspace;
};

/** Process CPU time per second of wall time while the message loop runs (transport stopped):
    the manual time is the CPU seconds each second costs. The baselines: the bare loop, the same
    document and playhead state without a workspace, and an empty 16-ms timer (the wake-ups
    alone of any playhead display polled at 60 Hz). */
enum class IdleCase { bareLoop, emptyTimer, documentOnly, workspace };

void idleSeconds (benchmark::State& state, IdleCase what)
{
    struct BareTimer  : juce::Timer
    {
        void timerCallback() override {}
    } bareTimer;

    if (what == IdleCase::emptyTimer)
        bareTimer.startTimer (16);

    std::unique_ptr<WorkspaceScene> scene;

    if (what == IdleCase::documentOnly || what == IdleCase::workspace)
        scene = std::make_unique<WorkspaceScene> (1920, 1080, what == IdleCase::workspace);

    // The clips' peaks are computed in the background after the first paints: let that finish.
    runMessageLoopFor (3000);

    for (auto _ : state)
    {
        const auto before = processCpuSeconds();
        runMessageLoopFor (1000);
        state.SetIterationTime (processCpuSeconds() - before);
    }
}

void WorkspaceIdleBaselineMessageLoop (benchmark::State& state)   { idleSeconds (state, IdleCase::bareLoop); }
void WorkspaceIdleBaselineEmptyTimer (benchmark::State& state)    { idleSeconds (state, IdleCase::emptyTimer); }
void WorkspaceIdleBaselineDocument (benchmark::State& state)      { idleSeconds (state, IdleCase::documentOnly); }
void WorkspaceIdleStoppedTransport (benchmark::State& state)      { idleSeconds (state, IdleCase::workspace); }

/** One tick of the playhead timer while the time stands still. */
void WorkspaceTimerTickStopped (benchmark::State& state)
{
    WorkspaceScene scene (1920, 1080);
    scene.moveTo (3.0);
    dispatchPending();

    for (auto _ : state)
        scene.workspace->timerCallback();
}

/** A frame of a playing transport at 1920 x 1080: the timer moves line, marker and note row by
    16 ms, then what moved is painted (the old and new places of the line and the marker). */
void WorkspacePlayheadFrameMovedAreas (benchmark::State& state)
{
    WorkspaceScene scene (1920, 1080);
    juce::Image image (juce::Image::ARGB, 1920, 1080, true);
    auto t = 1.0;
    auto frames = 0;

    for (auto _ : state)
    {
        auto dirty = scene.playheadAreas();
        t += 0.016;
        scene.moveTo (t);
        dirty.add (scene.playheadAreas());

        {
            juce::Graphics g (image);
            g.reduceClipRegion (dirty);
            scene.workspace->paintEntireComponent (g, false);
        }

        benchmark::DoNotOptimize (image.getPixelAt (960, 540));

        if (++frames % 64 == 0)
        {
            state.PauseTiming();
            dispatchPending();
            state.ResumeTiming();
        }

        if (t > 9.0)
            t = 1.0;
    }
}

/** The same frame painted whole: what a repaint of the entire workspace costs. */
void WorkspacePlayheadFrameWhole (benchmark::State& state)
{
    WorkspaceScene scene (1920, 1080);
    juce::Image image (juce::Image::ARGB, 1920, 1080, true);
    auto t = 1.0;

    for (auto _ : state)
    {
        t += 0.016;
        scene.moveTo (t);

        {
            juce::Graphics g (image);
            scene.workspace->paintEntireComponent (g, false);
        }

        benchmark::DoNotOptimize (image.getPixelAt (960, 540));
        state.PauseTiming();
        dispatchPending();
        state.ResumeTiming();

        if (t > 9.0)
            t = 1.0;
    }
}

/** The baseline: clearing a 1920 x 1080 frame. */
void WorkspaceBaselineClearFrame (benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, 1920, 1080, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::darkgrey);
        benchmark::DoNotOptimize (image.getPixelAt (960, 540));
    }
}
} // namespace

BENCHMARK (WorkspaceIdleBaselineMessageLoop)->UseManualTime()->Iterations (3)->Unit (benchmark::kMillisecond);
BENCHMARK (WorkspaceIdleBaselineEmptyTimer)->UseManualTime()->Iterations (3)->Unit (benchmark::kMillisecond);
BENCHMARK (WorkspaceIdleBaselineDocument)->UseManualTime()->Iterations (3)->Unit (benchmark::kMillisecond);
BENCHMARK (WorkspaceIdleStoppedTransport)->UseManualTime()->Iterations (3)->Unit (benchmark::kMillisecond);
BENCHMARK (WorkspaceTimerTickStopped)->Unit (benchmark::kNanosecond);
BENCHMARK (WorkspaceBaselineClearFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (WorkspacePlayheadFrameMovedAreas)->Unit (benchmark::kMillisecond);
BENCHMARK (WorkspacePlayheadFrameWhole)->Unit (benchmark::kMillisecond);
