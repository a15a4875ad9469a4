/*
 * Checks that the notes PitchModel decodes for drums equal those of a DrumDecoder run directly on
 * the same activations. A seeded generator fills the onset and velocity blocks, and the fixture
 * stores them as the result of region "take" on track "kit". The tests then change sensitivity and
 * thresholds through the model's setters, read the stored result back and compare its notes by
 * value. A second test probes the ends of the range that thresholds may take.
 */
#include "model/PitchModel.h"

#include "PitchModelFixture.h"
#include "analysis/DrumDecoder.h"

using zantic::test::FakeController;
using Thresholds = PitchModel::Thresholds;

namespace
{
/** Activations with a few clear hits per class and some noise near the thresholds. */
std::shared_ptr<AAudioToPitch::OutputResults> analysedResults (int frames)
{
    // The fixed seed gives the same blocks on every run, so a failure can be repeated.
    juce::Random random (1234);
    auto onset = std::make_shared<Block2d> (9, frames);
    auto velocity = std::make_shared<Block2d> (9, frames);

    for (int row = 0; row < 9; ++row)
        for (int column = 0; column < frames; ++column)
        {
            // About one cell in twelve is a hit: 9 rows by 2000 frames make 18000 cells and
            // roughly 1500 hits. Hits start at 0.7 and so fall on both sides of the default
            // thresholds of 0.9 and 0.93, while the rest stay below 0.2.
            const auto hit = random.nextInt (12) == 0;
            onset->at (row, column) = hit ? 0.7f + 0.3f * random.nextFloat() : 0.2f * random.nextFloat();
            velocity->at (row, column) = random.nextFloat();
        }

    auto results = std::make_shared<AAudioToPitch::OutputResults>();
    results->activations["onset"] = onset;
    results->activations["velocity"] = velocity;
    results->isDrums = true;
    // 2000 frames last 2000 * 512 / 44100, about 23.2 seconds.
    results->duration = frames * 512.0 / 44100.0;
    results->songEnd = results->sourceEnd = results->duration;
    results->sensitivity = 0.5f;
    results->thresholds = PitchModel::getDefaultDrumThresholds();
    results->thresholdsSet = true;
    // The decode reads the activations, thresholds and duration from the same object, so they have
    // to be filled in before this line.
    results->notes = PitchModel::decodeWithDrumDecoder (*results, { 0.5f, results->thresholds, results->duration });
    results->hiddenNotes = std::make_shared<NoteEventList>();
    return results;
}

std::vector<NoteEvent> copies (const NoteEventList& list)
{
    // The list holds pointers, and comparing those would compare addresses; copying the events
    // lets two separate lists be compared by content.
    std::vector<NoteEvent> out;
    for (const auto& n : list.notes)
        out.push_back (*n);
    return out;
}

std::vector<NoteEvent> decodedDirectly (const AAudioToPitch::OutputResults& results, float sensitivity, const Thresholds& thresholds)
{
    DrumDecoder decoder (DrumDecoderParams::forTrack (sensitivity, thresholds, results.duration));
    decoder.setActivations (results.activations.at ("onset"), results.activations.at ("velocity"));
    return copies (*decoder.decode());
}
} // namespace

class PitchModelWithDrumDecoder  : public ::testing::Test
{
protected:
    juce::ValueTree tree { IDs::PitchViewer };
    PitchModel model { tree };   // the default decoder: the analysis's own
    FakeController controller;
    std::shared_ptr<AAudioToPitch::OutputResults> results = analysedResults (2000);

    void SetUp() override
    {
        // The key joins track and region with a bar, and has to match the "take" and "kit" given
        // to SetResults below.
        controller.regionKeys["kit"] = { "kit|take" };
        model.SetDocControllerCallbacks (&controller);
        model.AddGroup ("kit", "Kit", juce::Colours::red);
        model.SetResults ({ "take", "kit", 1, 0 }, results, PitchModel::freshResults);
    }
};

TEST_F (PitchModelWithDrumDecoder, DecodingAgainGivesWhatTheDecoderGivesDirectly)
{
    // Without a good number of notes, the comparisons below could pass on two empty lists.
    ASSERT_GT (results->notes->notes.size(), 100u);
    EXPECT_NE (model.GetDisplayGeometry(), nullptr);

    struct Case { const char* what; std::function<void()> change; float sensitivity; Thresholds thresholds; };
    auto snareLow = PitchModel::getDefaultDrumThresholds();
    snareLow[1] = 0.75f;
    auto rideHigh = snareLow;
    rideHigh[8] = 0.999f;

    // The cases build on one another in a single model: the third expects sensitivity 0.8 because
    // the second one set it, and the last keeps the thresholds of the fourth.
    const Case cases[] = {
        { "lower sensitivity", [&] { model.SetNoteStart (0, 0.3f, true); }, 0.3f, PitchModel::getDefaultDrumThresholds() },
        { "higher sensitivity", [&] { model.SetNoteStart (0, 0.8f, true); }, 0.8f, PitchModel::getDefaultDrumThresholds() },
        { "one threshold lower", [&] { model.SetDrumThresholds ("kit", snareLow); }, 0.8f, snareLow },
        { "another at the top of the range", [&] { model.SetDrumThresholds ("kit", rideHigh); }, 0.8f, rideHigh },
        { "sensitivity back to neutral", [&] { model.SetNoteStart (0, 0.5f, true); }, 0.5f, rideHigh },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.change();

        // Fetched again after each change, so the check sees what the model holds now and not an
        // earlier result.
        auto current = model.GetResults ("kit|take");
        ASSERT_NE (current, nullptr);
        EXPECT_EQ (copies (*current->notes), decodedDirectly (*current, c.sensitivity, c.thresholds));
        EXPECT_TRUE (current->hiddenNotes->notes.empty());
        EXPECT_FLOAT_EQ (current->sensitivity, c.sensitivity);
        EXPECT_EQ (current->thresholds, c.thresholds);
    }
}

TEST_F (PitchModelWithDrumDecoder, ThresholdsOutsideTheRangeDecodeToNothing)
{
    struct Case { const char* what; float value; bool empty; };
    // Both ends belong to the range: 0.001 and 0.999 still decode, while 0.0009 and 0.9991 do not.
    // NaN needs its own case because every ordered comparison with it is false, so a test for "too
    // low or too high" would let it pass.
    const Case cases[] = {
        { "lowest allowed", 0.001f, false },
        { "highest allowed", 0.999f, false },
        { "below", 0.0009f, true },
        { "above", 0.9991f, true },
        { "infinite", std::numeric_limits<float>::infinity(), true },
        { "not a number", std::numeric_limits<float>::quiet_NaN(), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto thresholds = PitchModel::getDefaultDrumThresholds();
        // One class out of range is enough to empty the whole list, although the other eight keep
        // their defaults.
        thresholds[4] = c.value;

        const auto decoded = PitchModel::decodeWithDrumDecoder (*results, { 0.5f, thresholds, results->duration });
        // A refused array yields an empty list, not a null pointer, so callers can read the notes
        // either way.
        ASSERT_NE (decoded, nullptr);
        EXPECT_EQ (decoded->notes.empty(), c.empty);

        // The model never stores an array that decodes to nothing.
        EXPECT_EQ (model.SetDrumThresholds ("kit", thresholds), ! c.empty);
    }
}
