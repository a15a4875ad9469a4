/*
 * Runs one real spectrogram task from the request to the stored layer. Showing the layer starts
 * the task, its thread computes the image, and only the poll hands the result to the note model
 * and announces it.
 */
#include "core/NonAraGlobalStateFixture.h"

#include "analysis/SpectrogramGaborator.h"

// The real spectrogram task, from the state's own factory to the note model.
TEST_F (NonAraGlobalStateTest, ShowingTheSpectrogramOfACapturedDrumLoopPutsItsLayerIntoTheNoteModelAtThePoll)
{
    ASSERT_TRUE (zantic::test::writeDrumLoopWav (captures.getChildFile ("Zantic_loop.wav"), 2.0));
    // A factory that returns null keeps transcription out, so the running tasks and the event list
    // hold the spectrogram alone.
    state->setAudioToMidiTaskFactory ([] (const NonAraGlobalState::AudioToMidiRequest&) { return std::unique_ptr<AudioToMidiTask_NonAra>(); });
    state->ensureTrack ("t1");
    state->addCapturedClip ("t1", "Zantic_loop.wav", 4.0, 2.0);

    state->pitchModel.SetShowLayer (state->pitchModel.FindGroup ("t1"), 0, true);

    ASSERT_EQ (state->getRunningSpectrogramTasks().size(), 1u);

    auto* task = state->getRunningSpectrogramTasks().front().get();
    ASSERT_TRUE (zantic::test::waitUntil ([task] { return task->isFinished(); }, 60000));
    EXPECT_EQ (state->pitchModel.GetSpectrogram ("t1", "Zantic_loop.wav"), nullptr) << "layers arrive only through the poll";

    state->pollAnalysis();

    const auto layer = std::dynamic_pointer_cast<SpectrogramGaborator> (state->pitchModel.GetSpectrogram ("t1", "Zantic_loop.wav"));
    ASSERT_NE (layer, nullptr);
    EXPECT_EQ (layer->getName(), "t1|Zantic_loop.wav:spec");
    EXPECT_EQ (layer->getSongRange(), juce::Range<double> (4.0, 6.0));
    EXPECT_EQ (layer->getSourceRange(), juce::Range<double> (0.0, 2.0));
    // 2 * 48000 / 512 is 187.5, and the half column is dropped.
    EXPECT_EQ (layer->getImage()->getWidth(), 187) << "2 s at 48 kHz, 512 samples a column";
    // At 108 bands an octave, 792 rows are 88 semitones.
    EXPECT_EQ (layer->getImage()->getHeight(), 792);
    EXPECT_TRUE (state->getRunningSpectrogramTasks().empty());
    EXPECT_EQ (events.lines, (juce::StringArray { "groupAdded t1", "placed t1|Zantic_loop.wav", "started Spectrogram t1",
                                                  "spectrogram t1|Zantic_loop.wav", "finished Spectrogram t1" }));
}
