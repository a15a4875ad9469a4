/*
 * Times how PitchModel reacts to a changed note-start setting when a track already holds several
 * long drum takes. Seeded random activations are built once per take and handed over as fresh
 * results, outside the timed loop. The loop then only flips the setting, and the counters are read
 * from the model afterwards.
 */
#include "model/Identifiers.h"
#include "model/PitchModel.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
// The analysis callbacks do nothing and isAnalysing answers false, so the model has only the
// results handed to it to work on.
struct TrackRegions  : PitchModelDocControllerCallbacks
{
    std::vector<juce::String> keys;
    void analyseTrackNotes (juce::String) override {}
    void analyseRegionNotes (juce::String, juce::String) override {}
    void analyseTrackSpectrogram (juce::String) override {}
    void analyseRegionSpectrogram (juce::String, juce::String) override {}
    std::vector<juce::String> getRegionKeys (juce::String) override   { return keys; }
    bool isAnalysing (juce::String) override                           { return false; }
};

std::shared_ptr<AAudioToPitch::OutputResults> tenMinutesOfActivations (unsigned seed)
{
    constexpr double seconds = 600.0;
    // 600 s at one frame per 512 samples gives 51,679 frames, the fraction dropped.
    const auto frames = (int) (seconds * 44100.0 / 512.0);
    auto onset = std::make_shared<Block2d> (9, frames);
    auto velocity = std::make_shared<Block2d> (9, frames);
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> low (0.0f, 0.2f), high (0.85f, 1.0f), vel (0.1f, 1.0f);
    std::uniform_int_distribution<int> gap (8, 40);

    for (int c = 0; c < 9; ++c)
    {
        for (int f = 0; f < frames; ++f)
        {
            onset->at (c, f) = low (random);
            velocity->at (c, f) = vel (random);
        }

        // Peaks overwrite the low floor 8 to 40 frames apart, 24 on average, so a row gets roughly
        // 2,150 of them. Floor values stay below 0.2 and peaks start at 0.85.
        for (int f = gap (random); f < frames; f += gap (random))
            onset->at (c, f) = high (random);
    }

    auto results = std::make_shared<AAudioToPitch::OutputResults>();
    results->activations["onset"] = onset;
    results->activations["velocity"] = velocity;
    results->isDrums = true;
    results->duration = seconds;
    results->songEnd = results->sourceEnd = seconds;
    return results;
}
} // namespace

// Moving a drum track's sensitivity knob: the model decodes every region again on the message
// thread. Four regions of ten minutes each here.
static void BM_SensitivityChangeOnFourTenMinuteRegions (benchmark::State& state)
{
    juce::ValueTree tree (IDs::PitchViewer);
    PitchModel model (tree);
    TrackRegions regions;
    model.SetDocControllerCallbacks (&regions);
    model.AddGroup ("kit", "Kit", juce::Colours::red);

    for (unsigned i = 0; i < 4; ++i)
    {
        const auto region = "take" + juce::String (i);
        // Listed before SetResults, so a getRegionKeys call made from there already finds this
        // region.
        regions.keys.push_back ("kit|" + region);
        model.SetResults ({ region.toStdString(), "kit", 1, 0 }, tenMinutesOfActivations (i + 1), PitchModel::freshResults);
    }

    auto sensitivity = 0.45f;

    for (auto _ : state)
    {
        // Alternates 0.55, 0.45, 0.55 and so on, so that no call repeats the value before it.
        sensitivity = sensitivity < 0.5f ? 0.55f : 0.45f;
        model.SetNoteStart (0, sensitivity, true);
    }

    // Counts the first take only, at the last setting used: 0.55 after an odd number of
    // iterations, 0.45 after an even one.
    state.counters["notes"] = (double) model.GetResults ("kit|take0")->notes->notes.size();
    state.counters["audio_x_realtime"] = benchmark::Counter (4 * 600.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK (BM_SensitivityChangeOnFourTenMinuteRegions)->Unit (benchmark::kMillisecond);
