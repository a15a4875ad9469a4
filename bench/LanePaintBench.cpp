/*
 * Measures repainting one track lane with three audio clips, against clearing an image of the same
 * size. The fixture writes the takes to a temporary folder, adds them to the lane and keeps
 * painting until their waveforms are fully scanned, so the timed loop repaints from finished data.
 * Lane, view model and waveform cache are joined by plain pointers, which makes the order of the
 * fixture's members matter.
 */
#include "analysis/ClipWaveformCache.h"
#include "editor/PlayHeadState.h"
#include "editor/TrackView.h"
#include "lookandfeel/SharedLookAndFeel.h"
#include "model/PitchModel.h"

#include <benchmark/benchmark.h>

namespace
{
/** One clip lane of a full-HD workspace: 1920 x 80 showing 20 s with three captured takes of
    8 s (stereo, 48 kHz, decaying bursts every quarter second), their peaks already computed.
    A frame that repaints the lane should leave most of the workspace's 4 ms. */
struct LaneFrame
{
    LaneFrame()
    {
        folder.createDirectory();
        model.SetSongRange ({ 0.0, 60.0 });
        model.SetVisibleRange ({ 0.0, 20.0 });
        lane.setBounds (0, 0, 1920, 80);
        lane.setVisible (true);

        // The clips cover 0.5 to 8.5 s, 7 to 15 s and 13.5 to 21.5 s: neighbours overlap by 1.5 s,
        // and the last runs past the visible 20 s.
        for (int i = 0; i < 3; ++i)
        {
            const auto file = folder.getChildFile ("take" + juce::String (i) + ".wav");
            writeTake (file, 8.0);
            lane.addClip (file.getFileName(), 0.5 + i * 6.5, 8.5 + i * 6.5, file.getFullPathName());
        }

        juce::Image image (juce::Image::ARGB, 1920, 80, true);
        // Setup gives up after 20 s instead of hanging; the "scanned" counter then reports 0.
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;

        // Paint until every take is scanned: the renderers register as viewers on the first.
        while (juce::Time::getMillisecondCounter() < deadline && ! allScanned())
        {
            juce::Graphics g (image);
            lane.paintEntireComponent (g, false);
            // Leaves the scan time to advance between two paints.
            juce::Thread::sleep (20);
        }
    }

    ~LaneFrame()   { folder.deleteRecursively(); }

    // True when each clip's source has all its samples ready and is not rebuilding. A length of 0
    // counts as not scanned, since 0 ready of 0 samples would otherwise pass as complete. A lane
    // without clips gives true.
    bool allScanned() const
    {
        for (int i = 0; i < lane.getNumClips(); ++i)
        {
            const auto s = lane.getClip (i).getSource()->getState();

            if (s.lengthInSamples == 0 || s.samplesReady < s.lengthInSamples || s.rebuilding)
                return false;
        }

        return true;
    }

    static void writeTake (const juce::File& file, double seconds)
    {
        const int n = (int) (seconds * 48000.0);
        juce::AudioBuffer<float> buffer (2, n);
        juce::Random random (42);

        for (int i = 0; i < n; ++i)
        {
            // A burst starts every 12,000 samples, a quarter second at 48 kHz, and falls to 1/e
            // after 1,500 samples, about 31 ms.
            const auto envelope = std::exp (-(float) (i % 12000) / 1500.0f);
            const auto s = envelope * (random.nextFloat() * 2.0f - 1.0f) * 0.8f;
            buffer.setSample (0, i, s);
            // The right channel is quieter, so the two channels have different peaks.
            buffer.setSample (1, i, s * 0.7f);
        }

        juce::WavAudioFormat wav;
        // The writer owns the stream. Destroying it at the end of the function completes the WAV
        // header and closes the file, before the lane is given the path.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 2, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (buffer, 0, n);
    }

    std::shared_ptr<ZanticLookAndFeel> lookAndFeel = GetSharedLookAndFeel();
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("zantic-lane-bench");
    // The order of these members counts: the view model takes the address of the play head, and
    // the lane those of both models and the cache. The lane comes last, so it is built after them
    // and destroyed before them.
    PlayHeadState playHead;
    ViewModel model { &playHead };
    PitchModel pitchModel { juce::ValueTree ("PitchViewer") };
    ClipWaveformCache cache;
    TrackView lane { "drums", &model, &pitchModel, juce::Colour (0xff3a7bd5), &cache };
};

/** The whole lane repainted from the renderers' cached outlines. */
void LanePaintClipLaneFullHd (benchmark::State& state)
{
    LaneFrame frame;
    juce::Image image (juce::Image::ARGB, 1920, 80, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        frame.lane.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (960, 40));
    }

    // A value of 0 marks a run whose takes were not ready, so its times are not those of a full
    // lane.
    state.counters["scanned"] = frame.allScanned() ? 1.0 : 0.0;
}

/** The baseline: clearing the same lane. */
void LanePaintBaselineClear (benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, 1920, 80, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::darkgrey);
        benchmark::DoNotOptimize (image.getPixelAt (960, 40));
    }
}
} // namespace

BENCHMARK (LanePaintBaselineClear)->Unit (benchmark::kMillisecond);
BENCHMARK (LanePaintClipLaneFullHd)->Unit (benchmark::kMillisecond);
