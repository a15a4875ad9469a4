/*
 * Checks the song model that takes its tempo, bars and keys from an ARA musical context, here a
 * fake whose content the tests set by hand. A test fills the context first and then selects it,
 * since the model builds its tempo map and key list on selection and again when the context
 * reports a change. Times are then converted to quarters, bars, grid lines and snapped times and
 * compared with values worked out by hand. The export tests write a MIDI file to a temporary
 * folder and read it back, and a listener counts which changes are announced.
 */
#include "model/SongDataModelAra.h"

#include "FakeMusicalContext.h"
#include "MidiReadBack.h"
#include "common/ScopedLogCapture.h"
#include "common/TestHome.h"

#include <gtest/gtest.h>

namespace
{
using Tempo = MusicalContextInterface::TempoEntry;
using Bar = MusicalContextInterface::BarSignature;

using CapturingLogger = zantic::test::ScopedLogCapture;

/** Tempo 120 until 2 s, 80 until 5 s, 240 after; 4/4 from quarter 0, 3/4 from 8, 6/8 from 14. */
void useChangingSong (FakeMusicalContext& context)
{
    // Neighbouring entries, given as seconds and quarters, make one tempo: 4 quarters in 2 s is
    // 120, the next 4 in 3 s is 80, and 8 in 2 s is 240. The entry at 7 s closes the last pair,
    // and later times carry on at 240.
    context.tempoEntries = std::vector<Tempo> { { 0.0, 0.0 }, { 2.0, 4.0 }, { 5.0, 8.0 }, { 7.0, 16.0 } };
    // Positions are in quarters, so bars begin at 0, 4, 8, 11, 14, 17 and so on. A 6/8 bar is 3
    // quarters long, the same as a 3/4 bar.
    context.barSignatures = std::vector<Bar> { { 4, 4, 0.0 }, { 3, 4, 8.0 }, { 6, 8, 14.0 } };
}

// The event times are seconds. WriteMidiWithMeta turns the sequence it is given into ticks in
// place, so a sequence that has been exported once no longer holds seconds and a new one is needed
// for the next export.
juce::MidiMessageSequence drumNoteAt (double seconds)
{
    juce::MidiMessageSequence notes;
    notes.addEvent (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 100), seconds);
    notes.addEvent (juce::MidiMessage::noteOff (10, 36), seconds + 0.1);
    return notes;
}
} // namespace

// Members are destroyed in reverse order, so the model goes before the context it may still have
// selected, and the destructor body unregisters the counter while both still exist. A test that
// needs the context to go first has to make its own model.
struct SongDataModelAraTest  : ::testing::Test
{
    FakeMusicalContext context;
    SongDataModelAra song;
    SongListenerCounter counter;
    zantic::test::ScopedTempFolder temp;
    // Initialised from temp, so temp has to stay declared above it.
    juce::File file = temp.folder.getChildFile ("export.mid");

    SongDataModelAraTest()   { song.addListener (&counter); }
    ~SongDataModelAraTest() override { song.removeListener (&counter); }

    // Selecting counts as one songChanged, which a test that reads the counter afterwards has to
    // include.
    void select120In4()
    {
        context.tempoEntries = FakeMusicalContext::constantTempo (120.0);
        context.barSignatures = std::vector<Bar> { { 4, 4, 0.0 } };
        song.selectMusicalContext (&context);
    }

    // A negative noteSeconds means a note at the start of the range, so a note before zero can't
    // be asked for through this helper. A failed write is recorded without ending the test, so
    // callers check readOk before they look at the events.
    MidiReadBack exportRange (double start, double end, const MidiExportOptions& options = {}, double noteSeconds = -1.0)
    {
        auto notes = drumNoteAt (noteSeconds >= 0.0 ? noteSeconds : start);
        EXPECT_TRUE (song.WriteMidiWithMeta (file, notes, start, end, options).wasOk());
        return MidiReadBack (file);
    }
};

//==============================================================================
TEST_F (SongDataModelAraTest, SelectingAContextNotifiesOnlyOnAChange)
{
    song.selectMusicalContext (&context);
    EXPECT_EQ (song.GetMusicalContext(), &context);
    EXPECT_EQ (counter.songChanges, 1);

    // Selecting the same context again must stay silent, so the count remains at 1.
    song.selectMusicalContext (&context);
    EXPECT_EQ (counter.songChanges, 1);

    // Deselecting is a change like any other and brings the count to 2.
    song.selectMusicalContext (nullptr);
    EXPECT_EQ (counter.songChanges, 2);
    EXPECT_EQ (song.GetMusicalContext(), nullptr);
}

// Two sources of timing part ways here. Keys, SecondsToBeats and cell lengths fall back to their
// defaults once the context is gone, while SnapTime goes on using the tempo map built when the
// context was selected.
TEST_F (SongDataModelAraTest, ADestroyedContextIsDeselectedButItsTempoMapKeepsSnapping)
{
    context.tempoEntries = FakeMusicalContext::constantTempo (60.0);
    context.keySignatures = std::vector<MusicalContextInterface::KeySignature> { FakeMusicalContext::key (2, FakeMusicalContext::major(), 0.0) };
    song.selectMusicalContext (&context);
    ASSERT_EQ (song.GetKeySignatures()[0].root, "D");

    context.notifyWillDestroy();

    EXPECT_EQ (song.GetMusicalContext(), nullptr);
    // One call for the selection and one for the deselection that the context's notice caused.
    EXPECT_EQ (counter.songChanges, 2);
    EXPECT_EQ (song.GetKeySignatures(), (std::vector<KeySignatureEntry> { KeySignatureEntry() }));
    EXPECT_DOUBLE_EQ (song.SecondsToBeats (3.0), 0.0);
    // Without bar signatures the cell length is a fixed 0.25 s, whatever the type; a quarter at 60
    // would have been 1 s.
    EXPECT_FLOAT_EQ (song.GetBeatLengthAt (3.0, 4), 0.25f);
    // At 60, 1.4 s is 1.4 beats and rounds to beat 1. Had the map gone back to 120, it would be
    // 2.8 beats and snap to 1.5 s.
    EXPECT_FLOAT_EQ (song.SnapTime (1.4, 4, 0.0), 1.0f);   // still 60 beats per minute

    context.notifyContentChanged (0);   // no longer listened to
    EXPECT_EQ (counter.barMapChanges, 1);
}

// Regression: a model whose context was destroyed first unregistered from the freed context.
TEST_F (SongDataModelAraTest, AContextDestroyedFirstIsDroppedEvenWithoutItsOwnersNotice)
{
    // Made outside the block so that it outlives the context. In the block nothing deselects the
    // context or calls notifyWillDestroy, so the end of its lifetime is all the model has to go
    // by.
    auto model = std::make_unique<SongDataModelAra>();

    {
        FakeMusicalContext shortLived;
        shortLived.tempoEntries = FakeMusicalContext::constantTempo (60.0);
        model->selectMusicalContext (&shortLived);
        ASSERT_EQ (model->GetMusicalContext(), &shortLived);
    }

    EXPECT_EQ (model->GetMusicalContext(), nullptr);
    EXPECT_FLOAT_EQ (model->SnapTime (1.4, 4, 0.0), 1.0f) << "its tempo map still snaps";
    model.reset();   // AddressSanitizer sees any use of the freed context here
}

// The model has two beat counts: secondsToBeats starts at 0 at the first tempo entry and is what
// snapping uses, while SecondsToBeats gives the host's own quarter position. At 120 the time 1 s
// is beat 2 in the first and quarter 10.5 + 2 = 12.5 in the second.
TEST_F (SongDataModelAraTest, SnappingCountsBeatsFromTheFirstTempoEntry)
{
    // The host's first entry sits at quarter 10.5; the snapping grid still starts at 0 s.
    context.tempoEntries = std::vector<Tempo> { { 0.0, 10.5 }, { 10.0, 30.5 } };
    song.selectMusicalContext (&context);

    EXPECT_DOUBLE_EQ (song.secondsToBeats (1.0), 2.0);
    EXPECT_DOUBLE_EQ (song.SecondsToBeats (1.0), 12.5);
    // 0.74 s is 1.48 beats and rounds to beat 1, at 0.5 s. Rounding the host's quarter 11.98 to 12
    // would have given 0.75 s instead.
    EXPECT_FLOAT_EQ (song.SnapTime (0.74, 4, 0.0), 0.5f);
}

// One table drives four conversions, so they can't drift apart. For example, 3.5 s lies 1.5 s into
// the stretch at 80, which adds 2 quarters to the 4 before it: quarter 6, in the bar from quarter
// 4 to 8, which spans 2 s to 5 s.
TEST_F (SongDataModelAraTest, SecondsQuartersBeatsAndBarsAgreeOverTempoAndMetreChanges)
{
    useChangingSong (context);
    song.selectMusicalContext (&context);

    // A time exactly on a bar line belongs to the bar that starts there: 5.0 s is in bar 3, not
    // bar 2. The last row lies past the last tempo entry: 16 quarters at 7 s plus 4 more in the
    // next second.
    struct Case { double seconds, quarter; int bar; double barStart, barEnd; };
    const Case cases[] = {
        { 1.0,   2.0,  1, 0.0,  2.0 },     // 4/4 at 120
        { 3.5,   6.0,  2, 2.0,  5.0 },     // 4/4 at 80
        { 5.0,   8.0,  3, 5.0,  5.75 },    // 3/4 at 240 from here
        { 5.75,  11.0, 4, 5.75, 6.5 },
        { 6.6,   14.4, 5, 6.5,  7.25 },    // 6/8
        { 8.0,   20.0, 7, 8.0,  8.75 },    // extrapolated at 240
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.seconds);
        EXPECT_NEAR (song.SecondsToBeats (c.seconds), c.quarter, 1.0e-9);
        EXPECT_NEAR (song.BeatsToSeconds (c.quarter), c.seconds, 1.0e-9);

        // A range of no length still yields the whole bar that holds it.
        const auto [start, end] = song.GetBarRange (c.seconds, c.seconds);
        EXPECT_NEAR (start, c.barStart, 1.0e-9);
        EXPECT_NEAR (end, c.barEnd, 1.0e-9);

        std::vector<GridLine> lines;
        // The first flag leaves out the beats inside a bar, the second widens the range to whole
        // bars, so the first line is the start of the bar even when the time lies within it.
        song.GetGridLines (c.seconds, c.seconds, true, true, lines);
        ASSERT_FALSE (lines.empty());
        EXPECT_EQ (lines.front().bar, c.bar);
        EXPECT_NEAR (lines.front().time, c.barStart, 1.0e-9);
    }
}

TEST_F (SongDataModelAraTest, GridLinesCountDenominatorBeatsWithinEachBar)
{
    useChangingSong (context);
    song.selectMusicalContext (&context);

    std::vector<GridLine> lines;
    // Without widening, only lines inside the range come back, both ends included: bar 2 has no
    // beat left after 4.75 s, and the line at 6.5 s is kept.
    song.GetGridLines (4.75, 6.5, false, false, lines);

    struct Expected { int bar; double time; int beat, beatsPerBar; };
    // At 240 a quarter takes 0.25 s, which spaces the beats of the 3/4 bars. The 6/8 bar reports 6
    // beats because beats are counted in eighths there.
    const Expected expected[] = {
        { 3, 5.0, 1, 3 }, { 3, 5.25, 2, 3 }, { 3, 5.5, 3, 3 },
        { 4, 5.75, 1, 3 }, { 4, 6.0, 2, 3 }, { 4, 6.25, 3, 3 },
        { 5, 6.5, 1, 6 },
    };

    // Has to stop the test on a mismatch, since the loop below indexes both lists by the same
    // number.
    ASSERT_EQ (lines.size(), std::size (expected));

    for (size_t i = 0; i < lines.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (lines[i].bar, expected[i].bar);
        EXPECT_NEAR (lines[i].time, expected[i].time, 1.0e-9);
        EXPECT_EQ (lines[i].beat, expected[i].beat);
        EXPECT_EQ (lines[i].beatsPerBar, expected[i].beatsPerBar);
    }

    // The same vector is passed again and holds 3 lines afterwards, so the call replaces its
    // contents instead of adding to the 7 already there.
    song.GetGridLines (4.75, 6.5, true, false, lines);
    ASSERT_EQ (lines.size(), 3u);
    EXPECT_EQ (lines[1].bar, 4);
}

TEST_F (SongDataModelAraTest, AThreeFourBarAtOneQuarterPerSecondGivesItsGrid)
{
    context.tempoEntries = FakeMusicalContext::constantTempo (60.0);
    context.barSignatures = std::vector<Bar> { { 3, 4, 0.0 } };
    song.selectMusicalContext (&context);

    std::vector<GridLine> lines;
    // Both ends lie on bar lines, so 6 s at one beat per second gives 7 lines, the last being beat
    // 1 of bar 3.
    song.GetGridLines (0.0, 6.0, false, false, lines);

    std::vector<int> beats, barNumbers;

    for (const auto& l : lines)
    {
        beats.push_back (l.beat);
        barNumbers.push_back (l.bar);
        EXPECT_EQ (l.beatsPerBar, 3);
    }

    EXPECT_EQ (beats, (std::vector<int> { 1, 2, 3, 1, 2, 3, 1 }));
    EXPECT_EQ (barNumbers, (std::vector<int> { 1, 1, 1, 2, 2, 2, 3 }));

    // The end, 3.0 s, is the first moment of bar 2, so that bar is taken in as well and the range
    // grows to 6 s.
    const auto range = song.GetBarRange (2.9, 3.0);
    EXPECT_DOUBLE_EQ (range.first, 0.0);
    EXPECT_DOUBLE_EQ (range.second, 6.0);
}

// Regression: a range that began or ended exactly on a bar line could lose that line, because
// the time came back from the conversion to quarters a rounding error past it. Ranges widened to
// whole bars always begin and end on one, so at many tempos their first or last bar went unmarked.
TEST_F (SongDataModelAraTest, ARangeThatBeginsOrEndsOnABarLineKeepsThatLine)
{
    for (const auto bpm : { 97.0, 123.0, 133.0, 140.0, 174.0 })
    {
        // The content has to be in place before the new model selects the context, as the tempo
        // map is built at that point.
        context.tempoEntries = FakeMusicalContext::constantTempo (bpm);
        context.barSignatures = std::vector<Bar> { { 4, 4, 0.0 } };
        SongDataModelAra atTempo;
        atTempo.selectMusicalContext (&context);

        // The shortest bar, at 174, lasts 240 / 174 = 1.38 s. The offsets of 0.5 s and 0.8 s used
        // below therefore stay within the neighbouring bar and meet no other bar line.
        for (int bar = 2; bar <= 100; ++bar)
        {
            SCOPED_TRACE (testing::Message() << bpm << " bpm, bar " << bar);
            const auto barStart = atTempo.BeatsToSeconds (4.0 * (bar - 1));
            std::vector<GridLine> lines;

            atTempo.GetGridLines (barStart, barStart + 0.5, true, false, lines);
            ASSERT_FALSE (lines.empty());
            EXPECT_EQ (lines.front().bar, bar);

            atTempo.GetGridLines (barStart - 0.5, barStart, true, false, lines);
            ASSERT_FALSE (lines.empty());
            EXPECT_EQ (lines.back().bar, bar);

            // Widened to whole bars: the bar holding the range and the line after it.
            atTempo.GetGridLines (barStart + 0.7, barStart + 0.8, true, true, lines);
            ASSERT_EQ (lines.size(), 2u);
            EXPECT_EQ (lines.front().bar, bar);
            EXPECT_EQ (lines.back().bar, bar + 1);
        }

        atTempo.selectMusicalContext (nullptr);
    }
}

TEST_F (SongDataModelAraTest, BarRangesAndCellLengthsFallBackWithoutHostContent)
{
    select120In4();

    auto range = song.GetBarRange (2.3, 2.9);
    EXPECT_DOUBLE_EQ (range.first, 2.0);
    EXPECT_DOUBLE_EQ (range.second, 4.0);
    // Type 9 is a quarter of a beat, and a beat at 120 lasts 0.5 s, so 0.125 s. Type 3 is 2 beats
    // and type 13 is 4/3 of a beat, giving 1 s and 2/3 s.
    EXPECT_FLOAT_EQ (song.GetBeatLengthAt (2.5, 9), 0.125f);
    EXPECT_FLOAT_EQ (song.GetBeatLengthAt (2.5, 3), 1.0f);
    EXPECT_FLOAT_EQ (song.GetBeatLengthAt (2.5, 13), 2.0f / 3.0f);

    std::vector<GridLine> lines;
    // No notification follows, yet the next calls see the change: bar signatures are read from the
    // context when asked for, unlike the tempo map and the keys, which wait for a notice.
    context.barSignatures.reset();
    range = song.GetBarRange (2.3, 2.9);
    EXPECT_DOUBLE_EQ (range.first, 2.3);
    EXPECT_DOUBLE_EQ (range.second, 2.9);
    EXPECT_FLOAT_EQ (song.GetBeatLengthAt (2.5, 9), 0.25f);
    song.GetGridLines (0.0, 8.0, false, true, lines);
    EXPECT_TRUE (lines.empty());

    // Signatures that would divide by zero are left out; a list of only those counts as none.
    context.barSignatures = std::vector<Bar> { { 0, 4, 0.0 }, { 4, 0, 0.0 } };
    song.GetGridLines (0.0, 8.0, false, true, lines);
    EXPECT_TRUE (lines.empty());
}

TEST_F (SongDataModelAraTest, ContentUpdatesRebuildOnlyTheScopesThatChanged)
{
    select120In4();
    ASSERT_DOUBLE_EQ (song.secondsToBeats (1.0), 2.0);

    context.tempoEntries = FakeMusicalContext::constantTempo (60.0);
    context.keySignatures = std::vector<MusicalContextInterface::KeySignature> { FakeMusicalContext::key (-2, FakeMusicalContext::naturalMinor(), 0.0) };

    // The flags name what has not changed. With both set nothing is rebuilt, so the model still
    // answers with 120 although the context already says 60.
    context.notifyContentChanged (MusicalContextInterface::timingScopeRemainsUnchanged | MusicalContextInterface::harmonicScopeRemainsUnchanged);
    EXPECT_DOUBLE_EQ (song.secondsToBeats (1.0), 2.0);
    EXPECT_EQ (counter.barMapChanges, 0);

    context.notifyContentChanged (MusicalContextInterface::harmonicScopeRemainsUnchanged);
    EXPECT_DOUBLE_EQ (song.secondsToBeats (1.0), 1.0);
    EXPECT_EQ (counter.barMapChanges, 1);   // keys are placed in seconds, so a tempo change moves them

    // Now the keys are rebuilt. Positions on the circle of fifths count from C, so -2 is two steps
    // down, through F to B flat.
    context.notifyContentChanged (MusicalContextInterface::timingScopeRemainsUnchanged);
    EXPECT_EQ (counter.barMapChanges, 2);
    EXPECT_EQ (song.GetKeySignatureAt (0.0)->root, "Bbm");
    EXPECT_EQ (counter.songChanges, 1);   // content updates send no songChanged
}

TEST_F (SongDataModelAraTest, KeySignaturesAreNamedAndPlacedInTime)
{
    context.tempoEntries = FakeMusicalContext::constantTempo (120.0);
    // Positions are quarters, which 120 turns into half as many seconds: 8 becomes 4.0 s. The
    // lists are semitones above the root, and a list that matches no mode leaves the name empty
    // but still gives a root.
    context.keySignatures = std::vector<MusicalContextInterface::KeySignature> {
        FakeMusicalContext::key (2, FakeMusicalContext::major(), 0.0),
        FakeMusicalContext::key (-2, FakeMusicalContext::naturalMinor(), 8.0),
        FakeMusicalContext::key (0, { 0, 2, 3, 5, 7, 9, 10 }, 16.0),   // C Dorian
        FakeMusicalContext::key (6, { 0, 1, 2 }, 24.0),               // no mode
    };
    song.selectMusicalContext (&context);

    const std::vector<KeySignatureEntry> expected {
        { 0.0, "D", "D", 0 }, { 4.0, "Bbm", "Bbm", 1 }, { 8.0, "Cm", "C Dorian", 1 }, { 12.0, "F#", "", 0 },
    };
    EXPECT_EQ (song.GetKeySignatures(), expected);
    // One notice covers the whole list, not one for each key.
    EXPECT_EQ (counter.barMapChanges, 1);

    struct Case { double seconds; const char* root; };
    // A time before the first key gets the first one, and a key holds from its own position up to
    // the next, the last one without end.
    const Case cases[] = { { -1.0, "D" }, { 0.0, "D" }, { 3.9, "D" }, { 4.0, "Bbm" }, { 100.0, "F#" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.seconds);
        EXPECT_EQ (song.GetKeySignatureAt (c.seconds)->root, c.root);
    }
}

TEST_F (SongDataModelAraTest, KeySignaturesMoveWithATempoChange)
{
    // Bbm from quarter 8: 4 s at 120, 8 s once the host changes the tempo to 60.
    context.tempoEntries = FakeMusicalContext::constantTempo (120.0);
    context.keySignatures = std::vector<MusicalContextInterface::KeySignature> {
        FakeMusicalContext::key (2, FakeMusicalContext::major(), 0.0),
        FakeMusicalContext::key (-2, FakeMusicalContext::naturalMinor(), 8.0),
    };
    song.selectMusicalContext (&context);
    ASSERT_EQ (song.GetKeySignatureAt (5.0)->root, "Bbm");

    context.tempoEntries = FakeMusicalContext::constantTempo (60.0);
    // The harmonic scope is flagged as unchanged, so the keys have to be placed anew because of
    // the tempo alone.
    context.notifyContentChanged (MusicalContextInterface::harmonicScopeRemainsUnchanged);

    struct Case { double seconds; const char* root; };
    const Case cases[] = { { 4.0, "D" }, { 7.9, "D" }, { 8.0, "Bbm" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.seconds);
        EXPECT_EQ (song.GetKeySignatureAt (c.seconds)->root, c.root);
    }

    EXPECT_EQ (song.GetKeySignatures()[1].position, 8.0);
}

TEST_F (SongDataModelAraTest, KeyContentWithoutEntriesEmptiesTheListAndStillNotifies)
{
    // An empty list is content: the host says there are no keys. That differs from having no key
    // content, tested below, where the default key stays and no notice is sent.
    context.keySignatures = std::vector<MusicalContextInterface::KeySignature>();
    song.selectMusicalContext (&context);

    EXPECT_TRUE (song.GetKeySignatures().empty());
    EXPECT_EQ (counter.barMapChanges, 1);
    // Even with an empty list the lookup gives a default key, so callers get no null pointer here.
    ASSERT_NE (song.GetKeySignatureAt (1.0), nullptr);
    EXPECT_EQ (song.GetKeySignatureAt (1.0)->name, "C Ionion");

    FakeMusicalContext withoutKeys;   // outlives the model that follows it
    SongDataModelAra other;
    SongListenerCounter otherCounter;
    other.addListener (&otherCounter);
    other.selectMusicalContext (&withoutKeys);
    EXPECT_EQ (other.GetKeySignatures(), (std::vector<KeySignatureEntry> { KeySignatureEntry() }));
    EXPECT_EQ (otherCounter.barMapChanges, 0);
    other.removeListener (&otherCounter);
}

//==============================================================================
TEST_F (SongDataModelAraTest, ExportWritesTheWorkedExample)
{
    select120In4();

    // The note lies 0.5 s after the start of the range, which is 1 quarter at 120 and so 960
    // ticks.
    auto notes = drumNoteAt (2.5);
    ASSERT_TRUE (song.WriteMidiWithMeta (file, notes, 2.0, 6.0, MidiExportOptions()).wasOk());
    EXPECT_DOUBLE_EQ (notes.getEventTime (0), 960.0);   // the caller's sequence now holds ticks

    const MidiReadBack back (file);
    ASSERT_TRUE (back.readOk);
    EXPECT_EQ (back.fileType, 1);
    EXPECT_EQ (back.midi.getTimeFormat(), 960);
    ASSERT_EQ (back.midi.getNumTracks(), 2);
    // The three tempo bytes are microseconds per quarter: 07 A1 20 is 500,000, or 120 beats per
    // minute. In the time signature the denominator is stored as a power of two, so 02 means 4.
    EXPECT_EQ (back.metaEvents(), (std::vector<std::string> { "0: FF 51 03 07 A1 20", "0: FF 58 04 04 02 01 60" }));
    EXPECT_EQ (back.noteOnTicks(), (std::vector<double> { 960 }));

    // The raw bytes show the order and the zero delta time before both events, independently of
    // how the file is parsed.
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto hex = juce::String::toHexString (bytes.getData(), (int) bytes.getSize()).toUpperCase();
    EXPECT_TRUE (hex.contains ("00 FF 51 03 07 A1 20 00 FF 58 04 04 02 01 60"));
}

TEST_F (SongDataModelAraTest, ExportMetaEventsFollowTheRangeAndTheOptions)
{
    struct Case
    {
        const char* what;
        std::vector<Tempo> tempo;
        std::vector<Bar> bars;
        std::vector<MusicalContextInterface::KeySignature> keys;
        // The range and the note are in seconds of song time, while the expected ticks count from
        // the start of the range.
        double start, end, noteSeconds;
        MidiExportOptions options;
        std::vector<std::string> meta;
        double noteTick;
    };

    const auto major = FakeMusicalContext::major();
    const auto minor = FakeMusicalContext::naturalMinor();
    MidiExportOptions noKeys;
    noKeys.writeKeySignatures = false;
    MidiExportOptions bar3;
    // Two bars come before bar 3, and in 3/4 they hold 6 quarters, so notes and meta events alike
    // move by 6 * 960 = 5760 ticks.
    bar3.startBar = 3;
    MidiExportOptions bar3NotApplied = bar3;
    bar3NotApplied.applyStartBar = false;

    // In the key rows the host's -2 means the root B flat, while the file wants the number of
    // accidentals: B flat minor has five flats, written as FB, which is -5 in one signed byte. In
    // the slow tempo row 1 quarter a minute is 60,000,000 microseconds, more than three bytes can
    // hold, so the largest value, FF FF FF, is written.
    const Case cases[] = {
        { "start bar 3 after a 3/4 bar moves everything by 5760 ticks",
          FakeMusicalContext::constantTempo (120.0), { { 3, 4, 0.0 } }, {}, 2.0, 6.0, 2.5, bar3,
          { "5760: FF 51 03 07 A1 20", "5760: FF 58 04 03 02 01 60" }, 6720 },
        { "start bar not applied",
          FakeMusicalContext::constantTempo (120.0), { { 3, 4, 0.0 } }, {}, 2.0, 6.0, 2.5, bar3NotApplied,
          { "0: FF 51 03 07 A1 20", "0: FF 58 04 03 02 01 60" }, 960 },
        { "a tempo change at the start replaces the one before",
          { { 0.0, 0.0 }, { 2.0, 4.0 }, { 4.0, 12.0 } }, { { 4, 4, 0.0 } }, {}, 2.0, 6.0, 3.0, {},
          { "0: FF 51 03 03 D0 90", "0: FF 58 04 04 02 01 60", "7680: FF 51 03 03 D0 90" }, 3840 },
        { "events after the end are dropped, those inside kept",
          { { 0.0, 0.0 }, { 2.0, 4.0 }, { 4.0, 12.0 } }, { { 4, 4, 0.0 }, { 3, 4, 12.0 } }, {}, 0.0, 3.0, 0.0, {},
          { "0: FF 51 03 07 A1 20", "0: FF 58 04 04 02 01 60", "3840: FF 51 03 03 D0 90" }, 0 },
        { "keys: D major and B flat minor",
          FakeMusicalContext::constantTempo (120.0), { { 4, 4, 0.0 } },
          { FakeMusicalContext::key (2, major, 0.0), FakeMusicalContext::key (-2, minor, 8.0) }, 0.0, 10.0, 0.0, {},
          { "0: FF 51 03 07 A1 20", "0: FF 58 04 04 02 01 60", "0: FF 59 02 02 00", "7680: FF 59 02 FB 01" }, 0 },
        { "no keys when the options say so",
          FakeMusicalContext::constantTempo (120.0), { { 4, 4, 0.0 } }, { FakeMusicalContext::key (2, major, 0.0) },
          0.0, 10.0, 0.0, noKeys, { "0: FF 51 03 07 A1 20", "0: FF 58 04 04 02 01 60" }, 0 },
        { "no host content: 120 and 4/4 at the start",
          {}, {}, {}, 1.0, 10.0, 1.5, {}, { "0: FF 51 03 07 A1 20", "0: FF 58 04 04 02 01 60" }, 960 },
        { "a zero and a not-a-number tempo are skipped",
          { { 0.0, 0.0 }, { 2.0, 4.0 }, { 4.0, 4.0 }, { std::numeric_limits<double>::quiet_NaN(), 5.0 }, { 6.0, 8.0 } },
          { { 4, 4, 0.0 } }, {}, 0.0, 10.0, 0.0, {},
          { "0: FF 51 03 07 A1 20", "0: FF 58 04 04 02 01 60", "7680: FF 51 03 07 A1 20" }, 0 },
        { "a tempo too slow for the field is clamped",
          { { 0.0, 0.0 }, { 60.0, 1.0 } }, { { 4, 4, 0.0 } }, {}, 0.0, 10.0, 0.0, {},
          { "0: FF 51 03 FF FF FF", "0: FF 58 04 04 02 01 60" }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FakeMusicalContext host;
        host.tempoEntries = c.tempo;
        host.barSignatures = c.bars;
        host.keySignatures = c.keys;
        song.selectMusicalContext (&host);

        // The cases write to the same file one after another, so an export has to replace what the
        // previous one left.
        const auto back = exportRange (c.start, c.end, c.options, c.noteSeconds);
        ASSERT_TRUE (back.readOk);
        EXPECT_EQ (back.metaEvents(), c.meta);
        EXPECT_EQ (back.noteOnTicks(), (std::vector<double> { c.noteTick }));

        // Deselects while host still exists, as it is destroyed at the end of this pass.
        song.selectMusicalContext (nullptr);
    }
}

TEST_F (SongDataModelAraTest, ANoteBeforeTheExportStartDoesNotMoveTheLaterOnes)
{
    select120In4();

    // As a region placed before zero gives it: a note at song time below the range's start.
    auto notes = drumNoteAt (-1.0);
    notes.addSequence (drumNoteAt (0.5), 0.0);
    notes.addSequence (drumNoteAt (1.0), 0.0);
    ASSERT_TRUE (song.WriteMidiWithMeta (file, notes, 0.0, 4.0, MidiExportOptions()).wasOk());

    const MidiReadBack back (file);
    ASSERT_TRUE (back.readOk);
    // The early note is left out, and the others keep their distance from the start of the range:
    // 0.5 s and 1 s are 960 and 1920 ticks.
    EXPECT_EQ (back.noteOnTicks(), (std::vector<double> { 960, 1920 }));
}

TEST_F (SongDataModelAraTest, ExportWithoutAContextLogsAndWritesNothing)
{
    // Has to exist before the export so that it catches the message.
    CapturingLogger logger;
    auto notes = drumNoteAt (1.0);

    const auto result = song.WriteMidiWithMeta (file, notes, 0.0, 4.0, MidiExportOptions());

    EXPECT_TRUE (result.failed());
    EXPECT_EQ (logger.lines, juce::StringArray ("SongDataModelAra::WriteMidiWithMeta: No ARA musical context selected, cannot export MIDI."));
    // The failure comes before a file is created, so no empty file is left behind.
    EXPECT_FALSE (file.exists());
}
