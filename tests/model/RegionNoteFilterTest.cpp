/*
 * Checks how RegionNoteFilter moves notes between the visible and the hidden list of a result, by
 * the region's window in song time and by onset probability. Each case fills both lists, applies
 * one filter and compares the start times in each, so a lost or doubled note shows up as well as a
 * misplaced one. The lists keep a second index by end time, which has to follow every move;
 * expectConsistent checks that.
 */
#include "model/RegionNoteFilter.h"

#include <gtest/gtest.h>

namespace
{
struct N { float start; float probability; };

// Each note lasts 0.25 s, which the window cases rely on for their end times. Insert puts it into
// the list's order, so cases may name notes in any order.
std::shared_ptr<NoteEventList> listOf (std::initializer_list<N> notes)
{
    auto list = std::make_shared<NoteEventList>();

    for (const auto& n : notes)
    {
        auto note = std::make_unique<NoteEvent>();
        note->note = 36;
        note->startTime = n.start;
        note->endTime = n.start + 0.25f;
        note->onsetProbability = n.probability;
        list->Insert (std::move (note));
    }

    return list;
}

std::vector<float> starts (const std::shared_ptr<NoteEventList>& list)
{
    std::vector<float> out;
    for (const auto& n : list->notes)
        out.push_back (n->startTime);
    return out;
}

/** Both orders hold and the end index names exactly the listed notes. */
void expectConsistent (const NoteEventList& list)
{
    ASSERT_EQ (list.byEnd.size(), list.notes.size());

    // Asks whether a later note would sort before its neighbour; equal notes pass, as neither
    // comes first.
    for (size_t i = 1; i < list.notes.size(); ++i)
        EXPECT_FALSE (NoteEventList::CompareStartNoteEnd (list.notes[i].get(), list.notes[i - 1].get()));

    for (const auto* note : list.byEnd)
        EXPECT_TRUE (std::any_of (list.notes.begin(), list.notes.end(), [note] (const auto& n) { return n.get() == note; }));
}
} // namespace

TEST (RegionNoteFilter, TheRegionWindowHidesAndShowsNotesBySongTime)
{
    struct Case
    {
        const char* what;
        double songStart, songEnd, sourceStart;
        float sensitivity;
        std::initializer_list<N> visible, hidden;
        std::vector<float> visibleAfter, hiddenAfter;
    };
    const Case cases[] = {
        { "all inside", 0, 10, 0, 0.5f, { { 1, 1 }, { 2, 1 } }, {}, { 1, 2 }, {} },
        { "ending exactly at the window start is outside", 5, 20, 1.25, 0.5f, { { 1, 1 }, { 2, 1 } }, {}, { 2 }, { 1 } },
        { "starting exactly at the window end is outside", 0, 2, 0, 0.5f, { { 1, 1 }, { 2, 1 } }, {}, { 1 }, { 2 } },
        { "overlapping the start is inside", 1.125, 10, 1.125, 0.5f, { { 1, 1 } }, {}, { 1 }, {} },
        { "offset moves source to song time", 10, 11, 2, 0.5f, { { 1, 1 }, { 2.5f, 1 } }, {}, { 2.5f }, { 1 } },
        { "hidden notes come back inside", 0, 10, 0, 0.5f, { { 3, 1 } }, { { 1, 0.6f }, { 2, 0.4f }, { 20, 1 } },
          { 1, 3 }, { 2, 20 } },
        { "probability equal to the sensitivity shows", 0, 10, 0, 0.5f, {}, { { 1, 0.5f } }, { 1 }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        AAudioToPitch::OutputResults results;
        results.songStart = c.songStart;
        results.songEnd = c.songEnd;
        results.sourceStart = c.sourceStart;
        results.sensitivity = c.sensitivity;
        results.notes = listOf (c.visible);
        results.hiddenNotes = listOf (c.hidden);

        // True even for the case where no note moves, so the result does not say whether anything
        // changed.
        ASSERT_TRUE (RegionNoteFilter::ApplyRegionWindow (&results));
        EXPECT_EQ (starts (results.notes), c.visibleAfter);
        EXPECT_EQ (starts (results.hiddenNotes), c.hiddenAfter);
        expectConsistent (*results.notes);
        expectConsistent (*results.hiddenNotes);
    }
}

TEST (RegionNoteFilter, AnOnsetThresholdMovesNotesByProbability)
{
    struct Case
    {
        const char* what;
        float sensitivity, threshold;
        bool changed;
        std::vector<float> visibleAfter, hiddenAfter;
    };
    // Visible: 1 (0.3), 2 (0.6), 3 (0.9); hidden: 4 (0.2), 5 (0.5).
    const Case cases[] = {
        { "raising hides exactly the notes below", 0.25f, 0.6f, true, { 2, 3 }, { 1, 4, 5 } },
        { "lowering shows the hidden notes at or above", 0.6f, 0.5f, true, { 1, 2, 3, 5 }, { 4 } },
        { "lowering with nothing to show", 0.6f, 0.55f, false, { 1, 2, 3 }, { 4, 5 } },
        { "the current sensitivity changes nothing", 0.4f, 0.4f, false, { 1, 2, 3 }, { 4, 5 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        AAudioToPitch::OutputResults results;
        results.sensitivity = c.sensitivity;
        results.notes = listOf ({ { 1, 0.3f }, { 2, 0.6f }, { 3, 0.9f } });
        results.hiddenNotes = listOf ({ { 4, 0.2f }, { 5, 0.5f } });

        // Here the result does tell whether a note moved: lowering to 0.55 finds none to show and
        // gives false.
        EXPECT_EQ (RegionNoteFilter::ApplyOnsetThreshold (&results, c.threshold), c.changed);
        EXPECT_EQ (starts (results.notes), c.visibleAfter);
        EXPECT_EQ (starts (results.hiddenNotes), c.hiddenAfter);
        // The new threshold is stored even when no note moved, so 0.55 replaces 0.6 there.
        EXPECT_FLOAT_EQ (results.sensitivity, c.threshold == c.sensitivity ? c.sensitivity : c.threshold);
        expectConsistent (*results.notes);
    }
}

// Without a result object or without a visible list both filters give up with false. A missing
// hidden list is no obstacle, since the window filter needs one to move notes into and creates it.
TEST (RegionNoteFilter, MissingListsAreHandled)
{
    AAudioToPitch::OutputResults results;
    EXPECT_FALSE (RegionNoteFilter::ApplyRegionWindow (nullptr));
    EXPECT_FALSE (RegionNoteFilter::ApplyRegionWindow (&results));
    EXPECT_FALSE (RegionNoteFilter::ApplyOnsetThreshold (&results, 0.5f));

    results.notes = listOf ({ { 1, 1 } });
    results.songEnd = 10;
    EXPECT_TRUE (RegionNoteFilter::ApplyRegionWindow (&results));
    ASSERT_NE (results.hiddenNotes, nullptr);   // made when missing
    EXPECT_TRUE (results.hiddenNotes->notes.empty());
}
