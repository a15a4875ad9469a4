/*
 * Times how long the plugin's editor takes from construction to a first complete picture, next to
 * a blank component of 1024 x 600 as the floor. A project is set up once per run with two recorded
 * takes on disk and with task factories that give no task, so the timed part is the editor's own
 * work. Each iteration creates an editor, renders it into an image, reports the time by hand and
 * then destroys it.
 */
#include "analysis/CaptureClipFile.h"
#include "core/NonAraGlobalState.h"
#include "core/ZanticEditor.h"
#include "core/ZanticPluginProcessor.h"
#include "lookandfeel/SharedLookAndFeel.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
/** Four seconds of quiet noise with a loud hit every half second. */
bool writeTakeWav (const juce::File& file)
{
    constexpr double rate = 44100.0;
    const int length = (int) (4.0 * rate);
    juce::AudioBuffer<float> audio (2, length);
    juce::Random random (3);

    for (int i = 0; i < length; ++i)
    {
        // The level jumps to 0.82 at each half second and decays: 0.1 s later it is 0.02 + 0.8 *
        // exp(-3), about 0.06.
        const auto level = 0.02 + 0.8 * std::exp (-std::fmod ((double) i / rate, 0.5) * 30.0);
        const auto s = (float) (level * (random.nextFloat() * 2.0 - 1.0));
        audio.setSample (0, i, s);
        audio.setSample (1, i, s);
    }

    // JUCE's file output stream appends to a file that exists, so an old take has to go first.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream = file.createOutputStream();
    juce::WavAudioFormat wav;
    // A stream that failed to open gives a null writer, which the check below turns into false.
    std::unique_ptr<juce::AudioFormatWriter> writer (stream != nullptr ? wav.createWriterFor (stream.get(), rate, 2, 16, {}, 0) : nullptr);

    if (writer == nullptr)
        return false;

    // The writer now owns the stream and deletes it; without the release it would be deleted
    // twice.
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, length);
}

/** A processor without ARA whose track "kit" holds two captured 4-s clips, analysis off. */
struct TwoClipProject
{
    TwoClipProject()
    {
        folder.createDirectory();
        processor.prepareToPlay (44100.0, 512);
        auto& state = *processor.getNonAraGlobalState();
        // Both factories return null and are set before the first clip is added, so adding clips
        // starts no analysis or spectrogram task.
        state.setAudioToMidiTaskFactory ([] (const auto&) { return std::unique_ptr<AudioToMidiTask_NonAra>(); });
        state.setSpectrogramTaskFactory ([] (const auto&) { return std::unique_ptr<NonAraSpectrogramTask>(); });
        state.settings.SetCaptureFolder (folder.getFullPathName());

        // The takes cover 0 to 4 s and 4.5 to 8.5 s, with a gap of half a second between them.
        for (auto [name, start] : { std::pair<const char*, double> { "take1.wav", 0.0 }, { "take2.wav", 4.5 } })
        {
            // The file is written first, so the clip refers to audio that is already there.
            writeTakeWav (CaptureClipFile::resolve (folder, name));
            state.addCapturedClip ("kit", name, start, 4.0);
        }

        processor.getUiState().setProperty ("editingTrack", "kit", nullptr);
    }

    ~TwoClipProject()   { folder.deleteRecursively(); }

    juce::File folder = juce::File::createTempFile ("zantic-opening-bench");
    // Holds a reference across all the editors of a run. Declared before the processor, it is
    // released after it.
    std::shared_ptr<ZanticLookAndFeel> lookAndFeel = GetSharedLookAndFeel();
    ZanticPluginProcessor processor;
};

/** Construction of the editor window to its first painted frame (every child painted once), the
    non-ARA view over one track of two clips, at the default 1024 x 600. */
void EditorOpeningToFirstFrame (benchmark::State& state)
{
    TwoClipProject project;

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<juce::AudioProcessorEditor> editor (project.processor.createEditor());
        // Paints the editor and its visible children synchronously into an image, so no window on
        // the desktop and no message loop is needed.
        const auto frame = editor->createComponentSnapshot (editor->getLocalBounds());
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize (frame.getWidth());
        state.SetIterationTime (std::chrono::duration<double> (end - start).count());
        // Destroyed after the end time was taken, so closing is not measured and the next
        // iteration starts without an open editor.
        editor.reset();
    }
}

/** Baseline of the same run: one 1024 x 600 frame of a plain window filled with one colour. */
void EditorOpeningBaselineBlankFrame (benchmark::State& state)
{
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        juce::Component blank;
        blank.setSize (1024, 600);
        // For an opaque component JUCE makes the snapshot image without an alpha channel.
        blank.setOpaque (true);
        const auto frame = blank.createComponentSnapshot (blank.getLocalBounds());
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize (frame.getWidth());
        state.SetIterationTime (std::chrono::duration<double> (end - start).count());
    }
}
} // namespace

// Each of the five repetitions builds its own project and opens ten editors in it.
BENCHMARK (EditorOpeningToFirstFrame)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (10)->Repetitions (5);
BENCHMARK (EditorOpeningBaselineBlankFrame)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (10)->Repetitions (5);
