/*
 * Drives the region side of PitchModel through a shared fixture: tests store results and
 * spectrograms under keys of region, track, notify flag and layer, make a region change, then
 * compare logs. recorder.log holds what listeners were told and controller.requests the analysis
 * asked for, so an expected list pins order as well as content. Setup writes to these logs too, so
 * clearLogs has to run just before the step under test. Tests often keep their own pointer to a
 * results object or layer, which shows changes made in place and tells a shared object from a
 * copy.
 */
#include "model/PitchModel.h"

#include "PitchModelFixture.h"

using zantic::test::FakeSpectrogram;
using zantic::test::PitchModelTest;
using Strings = std::vector<std::string>;

// Song time is source time - 1.75 + 10, so the notes at 0.5, 2.0 and 3.5 s fall at 8.75, 10.25 and
// 11.75 s and just the middle one lies in 10 .. 11. The other two move to hiddenNotes instead of
// being deleted, so a wider window can bring them back later.
TEST_F (PitchModelTest, PlacingARegionWithResultsRewritesItsTimesAndWindow)
{
    addTrackWithRegions ("kit", { "src~0" });
    // Without this the spectrogramChanged entry expected below would be missing: a track that does
    // not show its spectrogram gets no such notification.
    model.SetShowLayer (0, 0, true);
    auto results = drumResults ({ { 0, 1, 1.0f }, { 0, 4, 1.0f }, { 0, 7, 1.0f } });   // notes at 0.5, 2.0, 3.5 s
    model.SetResults ({ "src~0", "kit", 1, 0 }, results, PitchModel::restoredResults);
    auto layer = std::make_shared<FakeSpectrogram> ("kit|src~0:spec", 0u);
    model.SetSpectrogram ({ "src~0", "kit", 1, 1 }, layer);
    clearLogs();

    // Song 10 .. 11 plays source 1.75 .. 2.75: only the note at 2.0 s sounds.
    model.SetRegion ("kit", "src~0", 10.0, 11.0, 1.75, 2.75);

    // The window is written into the very object handed to SetResults, so the test's own pointer
    // sees it without asking the model again.
    EXPECT_EQ (results->songStart, 10.0);
    EXPECT_EQ (results->songEnd, 11.0);
    EXPECT_EQ (results->sourceStart, 1.75);
    EXPECT_EQ (results->sourceEnd, 2.75);
    EXPECT_EQ (startsOf (results->notes), (std::vector<float> { 2.0f }));
    EXPECT_EQ (startsOf (results->hiddenNotes), (std::vector<float> { 0.5f, 3.5f }));
    EXPECT_EQ (layer->getSongRange(), juce::Range<double> (10.0, 11.0));
    // The data changes are announced before the placement, so by regionPlaced the listeners have
    // already been told of the new notes and the new spectrogram range.
    EXPECT_EQ (recorder.log, (Strings { "resultsChanged(kit|src~0,10)", "spectrogramChanged(kit|src~0,kit|src~0:spec,1)",
                                        "regionPlaced(kit,src~0,10.000,11.000)" }));
    // Notes and spectrogram are both present, so moving the region needs no new analysis.
    EXPECT_TRUE (controller.requests.empty());
}

// src~0 and src~5 have the same source name before the tilde, so the results of one can serve the
// other. The activations are shared between the two, while the note lists are copied, so that each
// region can be windowed and edited on its own.
TEST_F (PitchModelTest, PlacingANewRegionOfAnAnalysedSourceCopiesItsResults)
{
    addTrackWithRegions ("kit", { "src~0", "src~5" });
    model.AddGroup ("other", "Other", juce::Colours::red);
    auto source = drumResults ({ { 1, 1, 1.0f }, { 1, 2, 1.0f } });
    source->noteColour = 0x11223344;
    model.SetResults ({ "src~0", "kit", 1, 0 }, source, PitchModel::restoredResults);
    model.SetNotesEdited (0, true);   // the source region holds the user's edits
    clearLogs();

    // Source 0 .. 4 holds both notes, at 0.5 and 1.0 s, so the window hides neither and the copied
    // list compares equal to the original.
    model.SetRegion ("kit", "src~5", 5.0, 9.0, 0.0, 4.0);
    model.SetRegion ("other", "src~5", 5.0, 9.0, 0.0, 4.0);   // another track never borrows

    auto placed = model.GetResults ("kit|src~5");
    ASSERT_NE (placed, nullptr);
    ASSERT_NE (placed, source);
    EXPECT_EQ (placed->activations.at ("onset"), source->activations.at ("onset"));   // blocks shared
    EXPECT_NE (placed->notes, source->notes);                                          // lists copied
    EXPECT_EQ (notesOf (placed->notes), notesOf (source->notes));
    EXPECT_EQ (placed->noteColour, 0x11223344);
    EXPECT_EQ (placed->songStart, 5.0);

    // Takes a note out of the copy; with a shared list the count of the source would drop to 1.
    placed->notes->RemoveAt (0);
    EXPECT_EQ (source->notes->notes.size(), 2u);

    // The edits of the source region are still there, so the track stays edited.
    EXPECT_TRUE (model.GetNotesEdited (0));
    EXPECT_EQ (recorder.log, (Strings { "resultsChanged(kit|src~5,10)", "regionPlaced(kit,src~5,5.000,9.000)",
                                        "regionPlaced(other,src~5,5.000,9.000)" }));
    // The region on kit got its notes by copying, so only the other track asks, and only for
    // notes, because it does not show its spectrogram.
    EXPECT_EQ (controller.requests, (Strings { "analyseRegionNotes(other,src~5)" }));
}

// With nothing stored to reuse or copy, SetRegion asks for notes and, as the track shows it, the
// spectrogram. The placement is announced at once, without waiting for either.
TEST_F (PitchModelTest, PlacingARegionWithoutResultsAsksForThem)
{
    addTrackWithRegions ("kit", { "clip" });
    model.SetShowLayer (0, 0, true);
    clearLogs();

    model.SetRegion ("kit", "clip", 1.0, 2.0, 0.0, 1.0);

    EXPECT_EQ (controller.requests, (Strings { "analyseRegionNotes(kit,clip)", "analyseRegionSpectrogram(kit,clip)" }));
    EXPECT_EQ (recorder.log, (Strings { "regionPlaced(kit,clip,1.000,2.000)" }));
}

// The origin decides what happens. Fresh results are compared with the track's sensitivity,
// decoded again if it differs, and clear the edited flag. Restored results keep their notes
// whatever the sensitivity, since decoding would wipe the user's edits; they are decoded only when
// the notes are missing, and the edited flag stays as it was.
TEST_F (PitchModelTest, StoredResultsAreDecodedAgainOnlyWhenTheyDoNotMatchTheirTrack)
{
    struct Case
    {
        const char* what;
        // Compared with the 0.5 that a new track starts with: 0.3 differs, 0.5 matches.
        float resultSensitivity;
        int origin;
        bool withNotes;
        bool edited;
        bool decodedAgain;
        bool editedAfter;
    };
    const Case cases[] = {
        { "restored notes are kept even when settings differ", 0.3f, PitchModel::restoredResults, true, true, false, true },
        { "restored results without notes are decoded", 0.3f, PitchModel::restoredResults, false, true, true, true },
        { "fresh results that match are kept", 0.5f, PitchModel::freshResults, true, true, false, false },
        { "fresh results that differ are decoded", 0.3f, PitchModel::freshResults, true, true, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case gets its own state tree and model, so an edited flag left by one cannot reach
        // the next.
        juce::ValueTree fresh (IDs::PitchViewer);
        PitchModel m (fresh, decoder.function());
        m.AddGroup ("kit", "Kit", juce::Colours::red);
        m.SetNotesEdited (0, c.edited);

        // Eight steps of 0.5 s make 4 s of audio, the time limit the decoder is expected to
        // receive below.
        auto results = drumResults ({ { 0, 2, 0.95f } }, 8, c.resultSensitivity);
        if (! c.withNotes)
            results->notes = nullptr;

        // The decoder and its counter belong to the fixture and run on across the cases, so only
        // the difference says what this case did.
        const auto callsBefore = *decoder.calls;
        m.SetResults ({ "r", "kit", 1, 0 }, results, c.origin);

        EXPECT_EQ (*decoder.calls - callsBefore, c.decodedAgain ? 1 : 0);
        EXPECT_EQ (m.GetNotesEdited (0), c.editedAfter);

        if (c.decodedAgain)
        {
            // Decoding writes the sensitivity it used back into the results; left at 0.3 they
            // would still look out of step with their track.
            EXPECT_FLOAT_EQ (results->sensitivity, 0.5f);
            EXPECT_FLOAT_EQ (decoder.lastSettings->sensitivity, 0.5f);
            EXPECT_EQ (decoder.lastSettings->timeLimitSeconds, 4.0);
        }
    }
}

TEST_F (PitchModelTest, ResultsUnderASilentKeyAreStoredWithoutNotification)
{
    addTrackWithRegions ("kit", {});
    clearLogs();

    model.SetResults ({ "r", "kit", 0, 0 }, drumResults ({}), PitchModel::restoredResults);
    model.SetSpectrogram ({ "r", "kit", 0, 1 }, std::make_shared<FakeSpectrogram> ("s", 0u));
    EXPECT_TRUE (recorder.log.empty());

    // Same region and layer, but with the notify flag at 1. That this call is reported shows the
    // silence above came from the flag and not from the empty results.
    model.SetResults ({ "r", "kit", 1, 0 }, drumResults ({}), PitchModel::restoredResults);
    EXPECT_EQ (recorder.log, (Strings { "resultsChanged(kit|r,10)" }));
}

// The cases share one model and run in order. The range cases have to come before the colour
// change, because that one drops the layer from the model and it would then no longer receive its
// ranges.
TEST_F (PitchModelTest, RegionRangeAndColourChangesFollowTheirRules)
{
    addTrackWithRegions ("kit", { "r" });
    auto results = drumResults ({ { 0, 1, 1.0f }, { 0, 6, 1.0f } });
    model.SetResults ({ "r", "kit", 1, 0 }, results, PitchModel::restoredResults);
    auto layer = std::make_shared<FakeSpectrogram> ("kit|r:spec", 0u);
    model.SetSpectrogram ({ "r", "kit", 1, 1 }, layer);

    // Both lists are compared in full, so an empty one states that the edit tells listeners
    // nothing or asks for nothing.
    struct Case { const char* what; std::function<void()> edit; Strings notifications; Strings requests; };
    const Case cases[] = {
        { "unknown region: playback range says nothing", [&] { model.SetRegionPlaybackRange ("kit", "none", 0, 1, 2); }, {}, {} },
        { "unknown region: source range still notifies", [&] { model.SetRegionSourceRange ("kit", "none", 0, 1, 2); },
          { "regionSourceRangeChanged(kit,none,0.000,1.000,2.000)" }, {} },
        { "playback range", [&] { model.SetRegionPlaybackRange ("kit", "r", 0, 7, 8); },
          { "regionPlaybackRangeChanged(kit,r,0.000,7.000,8.000)" }, {} },
        { "source range", [&] { model.SetRegionSourceRange ("kit", "r", 0, 2.5, 3.5); },
          { "regionSourceRangeChanged(kit,r,0.000,2.500,3.500)" }, {} },
        { "same colour", [&] { model.SetRegionColour ("kit", "r", -1); }, {}, {} },
        { "colour of a region whose spectrogram is hidden drops it", [&] { model.SetRegionColour ("kit", "r", 0x10203040); },
          { "regionColourChanged(kit,r,10203040)" }, {} },
        { "colour without results", [&] { model.SetRegionColour ("kit", "none", 5); }, {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        clearLogs();
        c.edit();
        EXPECT_EQ (recorder.log, c.notifications);
        EXPECT_EQ (controller.requests, c.requests);
    }

    // The test's own pointers still reach both objects, so the ranges set by the earlier cases can
    // be read from the layer even though the model has let go of it.
    EXPECT_EQ (results->songStart, 7.0);
    EXPECT_EQ (results->songEnd, 8.0);
    EXPECT_EQ (results->sourceStart, 2.5);
    EXPECT_EQ (layer->getSongRange(), juce::Range<double> (7.0, 8.0));
    EXPECT_EQ (layer->getSourceRange(), juce::Range<double> (2.5, 3.5));
    EXPECT_EQ (results->noteColour, 0x10203040);
    EXPECT_EQ (model.GetSpectrogram ("kit", "r"), nullptr);

    // Song 7 .. 8 plays source 2.5 .. 3.5: the notes at 0.5 and 3.0 s; only 3.0 lies inside.
    EXPECT_EQ (startsOf (results->notes), (std::vector<float> { 3.0f }));

    // A shown spectrogram is asked for again in the new colour.
    model.SetShowLayer (0, 0, true);
    // The colour case dropped the layer, so it has to be put back before a shown spectrogram can
    // be tested.
    model.SetSpectrogram ({ "r", "kit", 1, 1 }, layer);
    clearLogs();
    model.SetRegionColour ("kit", "r", 0x01020304);
    EXPECT_EQ (controller.requests, (Strings { "analyseRegionSpectrogram(kit,r)" }));
    // A shown spectrogram stays in place after the request, where a hidden one is dropped, so
    // there is still something to draw in the meantime.
    EXPECT_EQ (model.GetSpectrogram ("kit", "r"), layer);
}

TEST_F (PitchModelTest, RegionKeysRenameCloneAndMoveWithTheirEntries)
{
    addTrackWithRegions ("kit", { "a" });
    model.AddGroup ("dst", "Dst", juce::Colours::red);
    // Only dst shows spectrograms, so the move into it is announced with spectrogramChanged, while
    // storing, renaming and cloning layers on kit is not.
    model.SetShowLayer (1, 0, true);
    auto results = drumResults ({ { 0, 1, 1.0f } });
    model.SetResults ({ "a", "kit", 1, 0 }, results, PitchModel::restoredResults);
    model.SetSpectrogram ({ "a", "kit", 1, 1 }, std::make_shared<FakeSpectrogram> ("kit|a:spec", 0u));
    model.SetNotesEdited (0, true);
    clearLogs();

    // Renaming a key to itself has to leave the entry alone: storing under the new key and then
    // erasing the old one would lose it.
    model.RenameRegionKey ("kit", "a", "a");
    EXPECT_TRUE (recorder.log.empty());

    model.RenameRegionKey ("kit", "a", "b");
    EXPECT_EQ (model.GetResults ("kit|a"), nullptr);
    // The entry changes its key but stays the same object, so pointers held elsewhere remain good.
    EXPECT_EQ (model.GetResults ("kit|b"), results);
    EXPECT_NE (model.GetSpectrogram ("kit", "b"), nullptr);

    // Cloning a region onto itself does nothing, as the single regionCloned entry in the final log
    // confirms.
    model.CloneRegion ("kit", "b", "b");
    model.CloneRegion ("kit", "b", "c");
    auto clone = model.GetResults ("kit|c");
    ASSERT_NE (clone, nullptr);
    EXPECT_NE (clone, results);
    EXPECT_NE (clone->notes, results->notes);
    EXPECT_EQ (notesOf (clone->notes), notesOf (results->notes));
    EXPECT_EQ (model.GetResults ("kit|b"), results);
    // The clone has a layer of its own, named after the new key, so a later range change on one
    // region does not shift the other.
    EXPECT_NE (model.GetSpectrogram ("kit", "c"), model.GetSpectrogram ("kit", "b"));
    EXPECT_EQ (model.GetSpectrogram ("kit", "c")->getName(), "kit|c:spec");

    model.MoveRegionResults ("kit", "dst", "b", true, "");
    EXPECT_EQ (model.GetResults ("dst|b"), results);   // the same object moves
    EXPECT_EQ (model.GetResults ("kit|b"), nullptr);
    EXPECT_EQ (model.GetSpectrogram ("kit", "b"), nullptr);
    EXPECT_EQ (model.GetSpectrogram ("dst", "b")->getName(), "dst|b:spec");
    EXPECT_TRUE (model.GetNotesEdited (1));   // carried over, silently

    model.MoveRegionResults ("kit", "kit", "c", true, "");     // same key: nothing
    model.MoveRegionResults ("kit", "none", "c", true, "x");   // no such track: nothing
    EXPECT_NE (model.GetResults ("kit|c"), nullptr);

    // The complete list also proves what was not sent: nothing for the edited flag carried to dst,
    // and nothing for the two moves without effect.
    EXPECT_EQ (recorder.log, (Strings { "regionKeyRenamed(kit,a,b)", "regionCloned(kit,b,c)",
                                        "spectrogramChanged(dst|b,dst|b:spec,1)" }));
}

// The track has to match exactly, the region up to its first tilde. For kit|src~9.00 that leaves
// src, the source of the stored src~1.50. sr and src2 fail because the whole name must be equal,
// not just a prefix of it.
TEST_F (PitchModelTest, SourceResultsAreFoundUpToTheFirstTilde)
{
    addTrackWithRegions ("kit", {});
    auto results = drumResults ({});
    model.RegistryPutResults ({ "src~1.50", "kit", 1, 0 }, results);
    model.RegistryPutResults ({ "other", "kit", 1, 0 }, drumResults ({}));
    model.RegistryPutResults ({ "quiet", "kit", 0, 0 }, drumResults ({}));

    struct Case { const char* key; bool found; };
    // A key without a tilde counts as the bare source name, and a suffix such as :midi falls away
    // with the rest behind the tilde.
    const Case cases[] = {
        { "kit|src~9.00", true }, { "kit|src", true }, { "kit|src~", true }, { "kit|src~1.50:midi", true },
        { "kit|sr~1.50", false }, { "kit|src2~1", false }, { "drums|src~1.50", false }, { "kit", false },
        { "kit|quiet", false },   // notify 0 entries belong to the controller
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        EXPECT_EQ (model.FindSourceResults (c.key) == results, c.found);
    }
}

TEST_F (PitchModelTest, SpectrogramEntriesAreKeptApartFromResults)
{
    addTrackWithRegions ("kit", {});
    auto layer = std::make_shared<FakeSpectrogram> ("kit|r:spec", 0u);
    clearLogs();

    model.SetSpectrogramForKey ("kit", layer);   // no region: nothing
    EXPECT_EQ (model.GetSpectrogram ("kit", ""), nullptr);

    // The region is read from between the bar and the colon, so this entry is found again under
    // kit and r.
    model.SetSpectrogramForKey ("kit|r:spec", layer);
    EXPECT_EQ (model.GetSpectrogram ("kit", "r"), layer);
    EXPECT_EQ (model.GetResults ("kit|r"), nullptr);
    EXPECT_TRUE (recorder.log.empty());   // the track does not show spectrograms

    model.SetShowLayer (0, 0, true);
    clearLogs();
    model.SetSpectrogram ({ "r", "kit", 1, 1 }, layer);
    // Removing a layer is not announced: the two calls leave one log entry, the one for storing
    // it.
    model.SetSpectrogram ({ "r", "kit", 1, 1 }, nullptr);
    EXPECT_EQ (recorder.log, (Strings { "spectrogramChanged(kit|r,kit|r:spec,1)" }));
    EXPECT_EQ (model.GetSpectrogram ("kit", "r"), nullptr);

    // Results and the spectrogram live under different layers of the same region.
    model.SetSpectrogram ({ "r", "kit", 1, 1 }, layer);
    // The results go in after the layer; if both shared one slot, this call would replace the
    // spectrogram.
    model.RegistryPutResults ({ "r", "kit", 1, 0 }, drumResults ({}));
    EXPECT_EQ (model.GetSpectrogram ("kit", "r"), layer);
    EXPECT_NE (model.GetResults ("kit|r"), nullptr);
}

// Region a has results but no spectrogram and b the reverse, so each request call must skip one
// region and ask for the other. An empty track name asks for nothing.
TEST_F (PitchModelTest, MissingWorkIsRequestedPerRegion)
{
    addTrackWithRegions ("kit", { "a", "b" });
    controller.regionKeys["kit"].push_back ("kit");   // a key without region asks for nothing
    model.RegistryPutResults ({ "a", "kit", 1, 0 }, drumResults ({}));
    model.SetSpectrogram ({ "b", "kit", 1, 1 }, std::make_shared<FakeSpectrogram> ("x", 0u));
    clearLogs();

    model.RequestMissingNotes ("kit");
    // kit does not show spectrograms here and a is still asked for, so this call does not depend
    // on the show flag.
    model.RequestMissingSpectrograms ("kit");
    model.RequestMissingNotes ("");
    EXPECT_EQ (controller.requests, (Strings { "analyseRegionNotes(kit,b)", "analyseRegionSpectrogram(kit,a)" }));

    clearLogs();
    // Drops the note results, keeps the spectrograms, and asks once for the whole track instead of
    // region by region.
    model.InvalidateResults ("kit");
    EXPECT_EQ (model.GetResults ("kit|a"), nullptr);
    EXPECT_NE (model.GetSpectrogram ("kit", "b"), nullptr);
    EXPECT_EQ (controller.requests, (Strings { "analyseTrackNotes(kit)" }));
}

// take2 begins at song 2.0 s and its notes lie at 0 .. 1.5 s from its own start, so they sound at
// 2.0 .. 3.5 s. With covering on, the four notes of take1 at those times are hidden and four
// remain; otherwise all eight stay.
TEST_F (PitchModelTest, ATakeCapturedOverAnotherCoversItsNotesUntilItGoes)
{
    // A second take over 2..4 s of the first once left both takes shown, played and exported:
    // the same drums twice, milliseconds apart.
    struct Case { const char* what; bool takesCover; std::vector<float> firstWithBoth; };
    const Case cases[] {
        { "captured takes: the later one covers", true,  { 0.0f, 0.5f, 1.0f, 1.5f } },
        { "host regions: the host decides",       false, { 0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Both cases run on the fixture's one model, so each needs a track of its own.
        const juce::String track (c.takesCover ? "kit" : "host");
        controller.takesCoverEarlierOnes = c.takesCover;
        addTrackWithRegions (track, { "take1", "take2" });

        auto first = drumResults ({ { 0, 0, 1.0f }, { 0, 1, 1.0f }, { 0, 2, 1.0f }, { 0, 3, 1.0f },
                                    { 0, 4, 1.0f }, { 0, 5, 1.0f }, { 0, 6, 1.0f }, { 0, 7, 1.0f } });
        model.SetResults ({ "take1", track.toStdString(), 1, 0 }, first, PitchModel::freshResults);
        ASSERT_EQ (first->notes->notes.size(), 8u);

        auto second = drumResults ({ { 1, 0, 1.0f }, { 1, 1, 1.0f }, { 1, 2, 1.0f }, { 1, 3, 1.0f } }, 4);
        second->songStart = 2.0;
        second->songEnd = 4.0;
        clearLogs();
        model.SetResults ({ "take2", track.toStdString(), 1, 0 }, second, PitchModel::freshResults);

        EXPECT_EQ (startsOf (first->notes), c.firstWithBoth);
        EXPECT_EQ (startsOf (second->notes), (std::vector<float> { 0.0f, 0.5f, 1.0f, 1.5f })) << "the later take keeps all";

        if (c.takesCover)
        {
            // Storing take2 also changes take1, so the first entry names take1 although take2 was
            // passed in.
            EXPECT_EQ (recorder.log.front(), "resultsChanged(kit|take1,10)") << "views and players hear of it";
        }

        // The later take deleted: the first one's notes there come back.
        controller.regionKeys[track] = { track + "|take1" };
        // The controller's region list is cut down to take1 before this call, so that take2 no
        // longer counts among the regions of the track when the model works out the cover again.
        model.NotifyRegionRemoved (track, "take2");
        EXPECT_EQ (first->notes->notes.size(), 8u);
    }
}
