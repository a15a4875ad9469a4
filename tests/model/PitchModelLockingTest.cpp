#include "model/PitchModel.h"

#include "PitchModelFixture.h"

#include <chrono>
#include <future>
#include <thread>

using zantic::test::FakeSpectrogram;
using zantic::test::PitchModelTest;

namespace
{
/** Reads the registry from another thread while a listener or the document state is being
    called. If the caller held the registry mutex, the read could not finish. */
bool registryIsFreeFromAnotherThread (const PitchModel& model)
{
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();

    // Detached, so that a failing test reports instead of waiting for a lock that never comes.
    std::thread ([&model, done] { juce::ignoreUnused (model.GetResults ("kit|a")); done->set_value(); }).detach();
    return finished.wait_for (std::chrono::seconds (20)) == std::future_status::ready;
}
} // namespace

TEST_F (PitchModelTest, NoListenerOrDocumentCallIsMadeWithTheRegistryLocked)
{
    addTrackWithRegions ("kit", { "a", "a~2" });
    model.AddGroup ("dst", "Dst", juce::Colours::red);
    model.SetShowLayer (0, 0, true);
    model.SetShowLayer (1, 0, true);

    int calls = 0, blocked = 0;
    const auto reenter = [&]
    {
        ++calls;

        if (! registryIsFreeFromAnotherThread (model))
        {
            ++blocked;
            return;
        }

        // Same thread: a non-recursive mutex held here would deadlock.
        juce::ignoreUnused (model.GetResults ("kit|a"), model.GetSpectrogram ("kit", "a"), model.FindSourceResults ("kit|a~7"));
    };

    recorder.onNotification = [&] (const std::string&) { reenter(); };
    controller.onCall = reenter;

    auto results = drumResults ({ { 0, 1, 1.0f } });
    model.SetResults ({ "a", "kit", 1, 0 }, results, PitchModel::freshResults);
    model.SetSpectrogram ({ "a", "kit", 1, 1 }, std::make_shared<FakeSpectrogram> ("kit|a:spec", 0u));
    model.SetRegion ("kit", "a~2", 2, 6, 0, 4);
    model.SetRegion ("kit", "b", 2, 6, 0, 4);
    model.SetNoteStart (0, 0.4f, true, true);
    model.SetDrumThresholds ("kit", { 0.8f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f });
    model.SetRegionColour ("kit", "a", 0x01020304);
    model.SetRegionPlaybackRange ("kit", "a", 0, 1, 2);
    model.SetRegionSourceRange ("kit", "a", 0, 1, 2);
    model.RenameRegionKey ("kit", "a~2", "a~3");
    model.CloneRegion ("kit", "a", "c");
    model.MoveRegionResults ("kit", "dst", "c", true, "");
    model.RequestMissingNotes ("kit");
    model.RequestMissingSpectrograms ("kit");
    model.InvalidateResults ("kit");
    model.RenameGroup (0, "kit2", {});

    EXPECT_GT (calls, 20);
    EXPECT_EQ (blocked, 0);
}
