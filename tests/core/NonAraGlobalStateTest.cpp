/*
 * Covers the parts of NonAraGlobalState that need no finished analysis: its set-up and closing,
 * the table of captured clips, and restored results. Clips are entered under a track key and a
 * file name, and are found again by that pair or as "track|clip" keys. The table and the note
 * model's groups are separate: a clip can exist before its group does, while removals in the note
 * model are carried over into the table. The tests compare both sides with the events the fixture
 * records.
 */
#include "core/NonAraGlobalStateFixture.h"

#include "lookandfeel/ZanticLookAndFeel.h"
#include "model/SongModelNonAra.h"

TEST_F (NonAraGlobalStateTest, MakingItInstallsTheSongModelAndLinksItToTheNoteModel)
{
    EXPECT_NE (dynamic_cast<SongModelNonAra*> (state->songModel.get()), nullptr);
    EXPECT_EQ (state->pitchModel.GetDocControllerCallbacks(), state.get());
    EXPECT_TRUE (state->getTracks().empty());
    EXPECT_FALSE (state->isPolling());

    zantic::test::ScopedLogCapture log;
    auto* model = &state->pitchModel;
    // The listener is taken off by hand because TearDown skips that step once the state is null.
    model->removeListener (&events);
    state.reset();
    EXPECT_TRUE (log.getLines().contains ("NonAra Controller closing"));
}

TEST_F (NonAraGlobalStateTest, AClipOfAnUnknownTrackMakesNoGroupUntilTheTrackIsEnsured)
{
    state->addCapturedClip ("t1", "Zantic_a.wav", 1.0, 2.5);

    ASSERT_EQ (state->getTracks().count ("t1"), 1u);
    const auto clip = state->findCapturedClip ("t1", "Zantic_a.wav");
    ASSERT_NE (clip, nullptr);
    EXPECT_EQ (clip->start, 1.0);
    // The end is start plus length, 1.0 + 2.5.
    EXPECT_EQ (clip->end, 3.5);
    EXPECT_LT (state->pitchModel.FindGroup ("t1"), 0);
    EXPECT_EQ (events.lines, juce::StringArray ("placed t1|Zantic_a.wav"));

    // Repeating the call must not add a second group, and the empty key must be ignored.
    state->ensureTrack ("t1");
    state->ensureTrack ("t1");
    state->ensureTrack ("");

    EXPECT_GE (state->pitchModel.FindGroup ("t1"), 0);
    EXPECT_EQ (events.matching ("groupAdded"), juce::StringArray ("groupAdded t1"));
    EXPECT_EQ (events.lastGroupColour, state->lookAndFeel->findColour (ZanticLookAndFeel::accentColourId));
    EXPECT_EQ (state->getClipKeys ("t1"), std::vector<juce::String> { "t1|Zantic_a.wav" });
    EXPECT_EQ (state->getTracks().size(), 1u) << "an empty key makes no track";
}

TEST_F (NonAraGlobalStateTest, ClipsKeepTheirOrderAndARepeatedNameChangesNothing)
{
    state->addCapturedClip ("t1", "b.wav", 4.0, 1.0);
    state->addCapturedClip ("t1", "a.wav", 0.0, 2.0);
    // If this repeat replaced the first b.wav, its end would be 18.0 instead of 5.0. The same name
    // in t2 is a different clip, so three of the four calls are announced.
    state->addCapturedClip ("t1", "b.wav", 9.0, 9.0);
    state->addCapturedClip ("t2", "b.wav", 9.0, 1.0);

    EXPECT_EQ (state->getClipKeys ("t1"), (std::vector<juce::String> { "t1|b.wav", "t1|a.wav" }));
    EXPECT_EQ (state->getRegionKeys ("t1"), state->getClipKeys ("t1"));
    EXPECT_EQ (state->findCapturedClip ("t1", "b.wav")->end, 5.0) << "the first clip of a name stays";
    EXPECT_EQ (events.matching ("placed").size(), 3);

    struct Case { const char* track; const char* clip; bool found; };
    // Track keys and clip names are both matched with their case.
    const Case cases[] = { { "t1", "a.wav", true }, { "t1", "A.wav", false }, { "T1", "a.wav", false },
                           { "t3", "a.wav", false }, { "t2", "b.wav", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.track) + " " + c.clip);
        EXPECT_EQ (state->findCapturedClip (c.track, c.clip) != nullptr, c.found);
    }

    EXPECT_TRUE (state->getClipKeys ("t3").empty());
}

// Names with a folder part were taken and only cut where the file was opened.
TEST_F (NonAraGlobalStateTest, AClipNameThatIsNotAPlainFileNameIsRefused)
{
    struct Case { const char* name; bool taken; };
    // Both kinds of slash are refused, as are the two dot names and the empty name.
    const Case cases[] = { { "Zantic_1.wav", true }, { "../Zantic_1.wav", false }, { "sub/take.wav", false },
                           { "..\\take.wav", false }, { "/tmp/take.wav", false }, { "..", false }, { ".", false }, { "", false } };

    // All cases use the same state and track, so at the end only the one accepted name may be in
    // the table and only one placement announced.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        zantic::test::ScopedLogCapture log;
        EXPECT_EQ (state->addCapturedClip ("t1", c.name, 0.0, 1.0), c.taken);
        EXPECT_EQ (state->findCapturedClip ("t1", c.name) != nullptr, c.taken);
        EXPECT_EQ (log.getLines().isEmpty(), c.taken) << "a refusal is logged";
    }

    EXPECT_EQ (state->getClipKeys ("t1"), std::vector<juce::String> { "t1|Zantic_1.wav" });
    EXPECT_EQ (events.matching ("placed").size(), 1);
}

TEST_F (NonAraGlobalStateTest, RemovalsInTheNoteModelKeepTheClipTableInStep)
{
    state->ensureTrack ("t1");
    state->ensureTrack ("t2");

    for (auto* name : { "a.wav", "b.wav", "c.wav" })
        state->addCapturedClip ("t1", name, 0.0, 1.0);

    state->addCapturedClip ("t2", "b.wav", 0.0, 1.0);

    // Only the clip of the named track goes; t2 has a b.wav of its own and keeps it.
    state->pitchModel.NotifyRegionRemoved ("t1", "b.wav");
    EXPECT_EQ (state->getClipKeys ("t1"), (std::vector<juce::String> { "t1|a.wav", "t1|c.wav" }));
    EXPECT_EQ (state->getClipKeys ("t2"), std::vector<juce::String> { "t2|b.wav" });

    state->pitchModel.NotifyRegionRemoved ("t2", "b.wav");
    EXPECT_EQ (state->getTracks().count ("t2"), 1u) << "an emptied track keeps its entry";

    // Removing the group drops the whole track entry, unlike removing its last clip. A track made
    // again under the same key must not get its old clips back.
    state->pitchModel.RemoveGroup ("t1");
    EXPECT_EQ (state->getTracks().count ("t1"), 0u);

    state->ensureTrack ("t1");
    EXPECT_TRUE (state->getClipKeys ("t1").empty());
}

TEST_F (NonAraGlobalStateTest, RestoredResultsAreStoredUnderTheClipsKey)
{
    state->ensureTrack ("t1");
    state->addCapturedClip ("t1", "a.wav", 2.0, 1.0);

    // The results carry notes but no activations, so a note found afterwards must be the one
    // inserted here.
    auto results = std::make_shared<AAudioToPitch::OutputResults>();
    results->isDrums = true;
    results->notes = std::make_shared<NoteEventList>();
    auto note = std::make_unique<NoteEvent>();
    note->note = 36;
    note->startTime = 0.25f;
    note->endTime = 0.35f;
    results->notes->Insert (std::move (note));
    results->songStart = 2.0;
    results->songEnd = 3.0;
    results->sourceEnd = 1.0;

    // The clip name comes before the track key here, the reverse of addCapturedClip. Both are
    // strings, so a swap would compile.
    state->applyRestoredResults ("a.wav", "t1", results, PitchModel::restoredResults);

    const auto stored = state->pitchModel.GetResults ("t1|a.wav");
    ASSERT_NE (stored, nullptr);
    ASSERT_NE (stored->notes, nullptr);
    EXPECT_EQ (stored->notes->notes.size(), 1u) << "restored notes are kept, not decoded again";
    EXPECT_TRUE (events.lines.contains ("results t1|a.wav"));
}
