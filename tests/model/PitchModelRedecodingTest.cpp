/*
 * Covers how PitchModel turns stored drum activations into notes again when a track's thresholds
 * or sensitivity change, and how it protects notes edited by hand. The edited mark belongs to the
 * track, while notes and activations belong to each region's results. A change to a marked track
 * stores the new setting but replaces the notes only when the caller confirms it. The tests keep
 * shared pointers to the results they hand to the model, so they can see whether a note list was
 * kept, replaced or copied.
 */
#include "model/PitchModel.h"

#include "PitchModelFixture.h"

using zantic::test::PitchModelTest;
using Strings = std::vector<std::string>;
using Thresholds = PitchModel::Thresholds;

namespace
{
// Used with 0.5, a value inside the allowed range, so that a refusal must come from the track and
// not from the numbers.
Thresholds allAt (float value)
{
    Thresholds t;
    t.fill (value);
    return t;
}

// The other entries stay at their defaults, so the outcome depends on this one value. Entry 3 is
// the open hi-hat, the drum whose 0.85 onset the default threshold leaves out.
Thresholds oneAt (float value)
{
    auto t = PitchModel::getDefaultDrumThresholds();
    t[3] = value;
    return t;
}

/** What the user did by hand: adds a snare at 3.25 s and deletes the first note. */
void editByHand (AAudioToPitch::OutputResults& results)
{
    auto added = std::make_unique<NoteEvent>();
    added->note = 38;
    added->startTime = 3.25f;
    added->endTime = 3.26f;
    // The decoded kicks lie at 0.5 and 2.0 s, so the later snare does not become the first note.
    // The edited list then holds 36 and 38, which cannot be mistaken for the decoder's 36, 46, 36.
    results.notes->Insert (std::move (added));
    results.notes->RemoveAt (0);
}
} // namespace

class PitchModelRedecoding  : public PitchModelTest
{
protected:
    // Also held by the model's registry, so the tests see new notes through these pointers without
    // asking for the results again.
    std::shared_ptr<AAudioToPitch::OutputResults> first, second;
    std::vector<float> decodedStarts;

    void SetUp() override
    {
        PitchModelTest::SetUp();
        addTrackWithRegions ("kit", { "a", "b" });

        // Onsets of 0.92 and 0.85: the default threshold 0.9 keeps the first only.
        first = drumResults ({ { 0, 1, 0.92f }, { 3, 2, 0.85f }, { 0, 4, 1.0f } });
        second = drumResults ({ { 1, 6, 0.95f } });
        model.SetResults ({ "a", "kit", 1, 0 }, first, PitchModel::restoredResults);
        model.SetResults ({ "b", "kit", 1, 0 }, second, PitchModel::restoredResults);
        // Taken before a test narrows the region's window, as the full set of decoded starts: 0.5
        // and 2.0 s.
        decodedStarts = startsOf (first->notes);
        // The setup itself notifies, and the tests compare whole logs.
        clearLogs();
    }

    /** A track "kit" of one region "a" in a model of its own, its notes edited by hand and marked so. */
    struct EditedKit
    {
        explicit EditedKit (DrumNoteDecodeFunction decode)  : model (tree, std::move (decode))
        {
            controller.regionKeys["kit"] = { "kit|a" };
            model.SetDocControllerCallbacks (&controller);
            model.AddGroup ("kit", "Kit", juce::Colours::red);
            results = drumResults ({ { 0, 1, 0.92f }, { 3, 2, 0.85f }, { 0, 4, 1.0f } });
            model.SetResults ({ "a", "kit", 1, 0 }, results, PitchModel::restoredResults);
            // The edit goes straight into the shared list, where the model does not see it happen,
            // so the mark has to be set by hand afterwards.
            editByHand (*results);
            model.SetNotesEdited (0, true);
        }

        // Member order matters: the model is built from the tree and keeps a pointer to the
        // controller, so both are declared first and destroyed after it.
        juce::ValueTree tree { IDs::PitchViewer };
        zantic::test::FakeController controller;
        PitchModel model;
        std::shared_ptr<AAudioToPitch::OutputResults> results;
    };
};

// One bad entry refuses the whole array. The limits 0.001 and 0.999 are themselves allowed, and an
// array equal to the current one also returns false, since nothing would change.
TEST_F (PitchModelRedecoding, ThresholdArraysOutsideTheRangeAreRefused)
{
    struct Case { const char* what; Thresholds thresholds; bool accepted; };
    const Case cases[] = {
        { "lowest allowed", oneAt (0.001f), true },
        { "highest allowed", oneAt (0.999f), true },
        { "too low", oneAt (0.0005f), false },
        { "too high", oneAt (0.9995f), false },
        { "zero", oneAt (0.0f), false },
        { "infinite", oneAt (std::numeric_limits<float>::infinity()), false },
        { "not a number", oneAt (std::numeric_limits<float>::quiet_NaN()), false },
        { "equal to the current ones", PitchModel::getDefaultDrumThresholds(), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // An accepted row would otherwise stay in force for the next one, and the last row needs
        // the defaults to be current. Clearing can notify, so the logs are emptied after it.
        model.ClearDrumThresholds ("kit");
        clearLogs();

        EXPECT_EQ (model.SetDrumThresholds ("kit", c.thresholds), c.accepted);
        // The passed array is the stored one if it was accepted or was the default already. The
        // row with the NaN also expects false here, because NaN never compares equal, not even to
        // itself.
        EXPECT_EQ (model.GetDrumThresholds (0) == c.thresholds, c.accepted || c.thresholds == PitchModel::getDefaultDrumThresholds());
        EXPECT_EQ (recorder.log.empty(), ! c.accepted);
    }

    // A track of another algorithm, and an unknown track, refuse any array.
    model.SetGroupString (0, IDs::PitchAlgoName, "guitar dist");
    EXPECT_FALSE (model.SetDrumThresholds ("kit", allAt (0.5f)));
    EXPECT_FALSE (model.SetDrumThresholds ("nothing", allAt (0.5f)));
}

TEST_F (PitchModelRedecoding, AThresholdChangeDecodesEveryRegionWithTheTrackSettings)
{
    ASSERT_TRUE (model.SetDrumThresholds ("kit", oneAt (0.8f)));   // open hi-hat 0.8: its 0.85 onset appears

    // The decoder gets the track's own settings: the new thresholds along with the unchanged drums
    // sensitivity of 0.5.
    EXPECT_EQ (decoder.lastSettings->thresholds, oneAt (0.8f));
    EXPECT_FLOAT_EQ (decoder.lastSettings->sensitivity, 0.5f);
    EXPECT_EQ (notesOf (first->notes), (std::vector<int> { 36, 46, 36 }));
    EXPECT_TRUE (first->hiddenNotes->notes.empty());
    EXPECT_EQ (first->thresholds, oneAt (0.8f));
    EXPECT_TRUE (first->thresholdsSet);
    // The setting is reported first, then a pair of calls for each region. The "replaced" call
    // belongs to threshold changes; a sensitivity change sends only the first of the pair.
    EXPECT_EQ (recorder.log, (Strings { "drumThresholdsChanged(kit)", "regionNotesChanged(kit,kit|a)", "regionNotesReplaced(kit,kit|a)",
                                        "regionNotesChanged(kit,kit|b)", "regionNotesReplaced(kit,kit|b)" }));
}

TEST_F (PitchModelRedecoding, ASensitivityChangeDecodesEveryRegionAndClearsTheEditedMark)
{
    model.SetNotesEdited (0, true);
    clearLogs();
    // The last argument confirms that edited notes may be replaced; without it a marked track
    // keeps them. Lowering the sensitivity from 0.5 to 0.4 takes the threshold from 0.9 to 0.8,
    // which is below 0.85.
    model.SetNoteStart (0, 0.4f, true, true);   // thresholds move down by 0.1: the 0.85 onset appears

    EXPECT_FLOAT_EQ (decoder.lastSettings->sensitivity, 0.4f);
    EXPECT_EQ (notesOf (first->notes), (std::vector<int> { 36, 46, 36 }));
    EXPECT_FLOAT_EQ (first->sensitivity, 0.4f);
    EXPECT_FALSE (model.GetNotesEdited (0));
    EXPECT_EQ (recorder.log, (Strings { "regionNotesChanged(kit,kit|a)", "regionNotesChanged(kit,kit|b)",
                                        "notesEditedChanged(kit,0)", "groupParameterChanged(kit,2,1,0.400,)" }));
}

// Region "b" cannot be decoded without its velocity block, so its notes may still be the user's.
// Region "a" is decoded as usual, but the track keeps its mark, and no change of the mark is
// reported.
TEST_F (PitchModelRedecoding, ARegionWithoutActivationsKeepsTheTrackEdited)
{
    second->activations.erase ("velocity");
    model.SetNotesEdited (0, true);
    clearLogs();

    model.SetNoteStart (0, 0.4f, true, true);

    EXPECT_TRUE (model.GetNotesEdited (0));
    EXPECT_EQ (notesOf (first->notes), (std::vector<int> { 36, 46, 36 }));
    EXPECT_EQ (recorder.log, (Strings { "regionNotesChanged(kit,kit|a)", "groupParameterChanged(kit,2,1,0.400,)" }));
}

// With no region to decode, nothing has replaced the user's notes, so even a confirmed change
// leaves the mark alone.
TEST_F (PitchModelRedecoding, ATrackWithoutRegionsOnlyStoresTheSensitivity)
{
    model.AddGroup ("empty", "Empty", juce::Colours::red);
    model.SetNotesEdited (1, true);
    clearLogs();

    model.SetNoteStart (1, 0.7f, true, true);

    EXPECT_FLOAT_EQ (model.GetNoteStart (1), 0.7f);
    EXPECT_TRUE (model.GetNotesEdited (1));
    EXPECT_EQ (recorder.log, (Strings { "groupParameterChanged(empty,2,1,0.700,)" }));
}

// Regression: a threshold or sensitivity change decoded an edited track again at once, throwing
// away the notes the user had added and bringing back the ones they had deleted.
TEST_F (PitchModelRedecoding, HandEditsAreReplacedOnlyAfterConfirmation)
{
    // The two flags are separate because a confirmed threshold change replaces the notes and still
    // leaves the mark set, while a confirmed sensitivity change clears it.
    struct Case
    {
        const char* what;
        std::function<void (PitchModel&)> change;
        bool replaced;
        bool editedAfter;
        std::function<void (PitchModel&)> check;
    };
    // The new setting is stored in all four rows, as each check shows. A false from
    // SetDrumThresholds therefore does not prove that the array was refused: on an edited track it
    // can mean that the array was stored but not applied to the notes.
    const Case cases[] = {
        { "sensitivity, not confirmed", [] (PitchModel& m) { m.SetNoteStart (0, 0.4f, true); }, false, true,
          [] (PitchModel& m) { EXPECT_FLOAT_EQ (m.GetNoteStart (0), 0.4f); } },
        { "sensitivity, confirmed", [] (PitchModel& m) { m.SetNoteStart (0, 0.4f, true, true); }, true, false,
          [] (PitchModel& m) { EXPECT_FLOAT_EQ (m.GetNoteStart (0), 0.4f); } },
        { "thresholds, not confirmed", [] (PitchModel& m) { EXPECT_FALSE (m.SetDrumThresholds ("kit", oneAt (0.8f))); }, false, true,
          [] (PitchModel& m) { EXPECT_EQ (m.GetDrumThresholds (0), oneAt (0.8f)); } },
        { "thresholds, confirmed", [] (PitchModel& m) { EXPECT_TRUE (m.SetDrumThresholds ("kit", oneAt (0.8f), true)); }, true, true,
          [] (PitchModel& m) { EXPECT_EQ (m.GetDrumThresholds (0), oneAt (0.8f)); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EditedKit kit (decoder.function());
        auto& m = kit.model;
        const auto results = kit.results;
        const auto edited = notesOf (results->notes);
        // Keeps the list itself, not a copy of its notes, so that the checks below can tell a new
        // list from a refilled one.
        const auto editedList = results->notes;

        c.change (m);
        c.check (m);

        if (c.replaced)
        {
            EXPECT_EQ (notesOf (results->notes), (std::vector<int> { 36, 46, 36 }));   // the decoder's output
            EXPECT_NE (results->notes, editedList);
            EXPECT_EQ (notesOf (editedList), edited);   // whoever holds the old list keeps it
        }
        else
        {
            // Without confirmation the same list must stay in place with the same notes.
            EXPECT_EQ (results->notes, editedList);
            EXPECT_EQ (notesOf (results->notes), edited);
        }

        EXPECT_EQ (m.GetNotesEdited (0), c.editedAfter);
    }
}

// Regression: after a change the user chose not to apply to an edited track, a new region of
// the same source was decoded again with the new settings instead of taking the user's notes.
TEST_F (PitchModelRedecoding, ANewRegionCopiedFromAnEditedOneKeepsTheEdits)
{
    struct Case { const char* what; std::function<void (PitchModel&)> declinedChange; };
    const Case cases[] = {
        { "nothing changed", [] (PitchModel&) {} },
        { "sensitivity, not confirmed", [] (PitchModel& m) { m.SetNoteStart (0, 0.4f, true); } },
        { "thresholds, not confirmed", [] (PitchModel& m) { m.SetDrumThresholds ("kit", oneAt (0.8f)); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EditedKit kit (decoder.function());
        auto& m = kit.model;
        const auto results = kit.results;
        c.declinedChange (m);

        // "a~2" is another region of the source of "a", so it takes over that region's notes. The
        // window is 4 s long, which leaves room for the edited notes at 2.0 and 3.25 s.
        m.SetRegion ("kit", "a~2", 5, 9, 0, 4);

        const auto placed = m.GetResults ("kit|a~2");
        ASSERT_NE (placed, nullptr);
        EXPECT_EQ (notesOf (placed->notes), notesOf (results->notes));
        EXPECT_TRUE (m.GetNotesEdited (0));
    }
}

// Regression: storing or placing results for one region cleared the track's edited mark while
// other regions still held the user's edits, so the next change replaced them without asking.
TEST_F (PitchModelRedecoding, TheEditedMarkSurvivesWhatTheModelStores)
{
    // The mark goes only when no region can hold edits any more, or when it is cleared directly.
    // Fresh results for "b" leave the edits in "a", so the mark stays; fresh results for "a" as
    // the only region clear it. Restored results do not clear it, and it also outlasts removing
    // and adding the track again, even with the name in another case.
    struct Case { const char* what; std::function<void (PitchModel&)> action; bool editedAfter; };
    const Case cases[] = {
        { "fresh results for one of two regions", [] (PitchModel& m)
          { m.SetResults ({ "b", "kit", 1, 0 }, drumResults ({}), PitchModel::freshResults); }, true },
        { "a new region copied from an edited one", [] (PitchModel& m) { m.SetRegion ("kit", "a~2", 5, 9, 0, 4); }, true },
        { "restored results", [] (PitchModel& m)
          { m.SetResults ({ "a", "kit", 1, 0 }, drumResults ({}), PitchModel::restoredResults); }, true },
        { "the track removed and added again", [] (PitchModel& m)
          { m.RemoveGroup ("kit"); m.AddGroup ("KIT", "Kit", juce::Colours::red); }, true },
        { "renamed", [] (PitchModel& m) { m.RenameGroup (0, "drums", {}); }, true },
        { "restored groups", [] (PitchModel& m)
          {
              // A ValueTree is a handle to shared data, so the copy keeps the stored state apart
              // from the tree that the model changes while restoring.
              auto stored = m.GetState().createCopy();
              m.RestoreGroups (stored);
          }, true },
        { "restored without the track, then added again", [] (PitchModel& m)
          { m.RestoreGroups (juce::ValueTree (IDs::PitchViewer)); m.AddGroup ("kit", "Kit", juce::Colours::red); }, true },
        { "region renamed and cloned", [] (PitchModel& m) { m.RenameRegionKey ("kit", "a", "c"); m.CloneRegion ("kit", "c", "d"); }, true },
        { "fresh results replacing the only region", [] (PitchModel& m)
          { m.SetResults ({ "a", "kit", 1, 0 }, drumResults ({}), PitchModel::freshResults); }, false },
        { "the note editor clears it", [] (PitchModel& m) { m.SetNotesEdited (0, false); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new model for each row, because several actions rename or remove the track.
        juce::ValueTree fresh (IDs::PitchViewer);
        PitchModel m (fresh, decoder.function());
        m.AddGroup ("kit", "Kit", juce::Colours::red);
        m.SetResults ({ "a", "kit", 1, 0 }, drumResults ({ { 0, 1, 1.0f } }), PitchModel::restoredResults);
        m.SetNotesEdited (0, true);

        c.action (m);
        EXPECT_EQ (m.GetNotesEdited (0), c.editedAfter);
    }
}

TEST_F (PitchModelRedecoding, DecodedNotesOutsideTheRegionWindowAreHidden)
{
    // The window is written straight into the results instead of through SetRegion, so nothing is
    // refreshed until the test asks for it.
    first->songStart = 0.0;
    first->sourceStart = 0.0;
    first->songEnd = 1.0;   // only the note at 0.5 s lies inside

    // Decoding alone ignores the window: both notes are visible and none is hidden.
    // RefreshRegionNotes then sorts them, keeping 0.5 s and hiding 2.0 s, which lies past the end
    // at 1.0 s. Code that decodes directly has to refresh afterwards.
    ASSERT_TRUE (model.RedecodeDrums ("kit|a"));
    EXPECT_TRUE (first->hiddenNotes->notes.empty());
    EXPECT_EQ (startsOf (first->notes), decodedStarts);

    model.RefreshRegionNotes ("kit|a");
    EXPECT_EQ (startsOf (first->notes), (std::vector<float> { 0.5f }));
    EXPECT_EQ (startsOf (first->hiddenNotes), (std::vector<float> { 2.0f }));
}

TEST_F (PitchModelRedecoding, DecodingNeedsResultsActivationsAndATrack)
{
    struct Case { const char* what; std::function<void()> arrange; const char* key; bool decoded; };
    // The order of rows matters, because the last two damage the results for good. Removing the
    // onset block from "a" would make the first two rows fail if they came later; the last row
    // uses "b", whose blocks are still whole until then.
    const Case cases[] = {
        { "a region of the track", [] {}, "kit|a", true },
        { "a layer key of it", [] {}, "kit|a:midi", true },
        { "no results", [] {}, "kit|none", false },
        { "no track", [&] { model.RegistryPutResults ({ "a", "gone", 1, 0 }, first); }, "gone|a", false },
        { "no onset block", [&] { first->activations["onset"] = nullptr; }, "kit|a", false },
        { "no velocity", [&] { second->activations.erase ("velocity"); }, "kit|b", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.arrange();
        const auto before = first->notes;
        EXPECT_EQ (model.RedecodeDrums (c.key), c.decoded);

        if (! c.decoded)
        {
            // A refused decode must not swap the note list of "a", not even when the key names
            // another region.
            EXPECT_EQ (first->notes, before);
        }
    }

    // RedecodeDrums notifies nobody, even when it succeeds; the calls seen in the tests above are
    // sent by the setters around it.
    EXPECT_TRUE (recorder.log.empty());
}
