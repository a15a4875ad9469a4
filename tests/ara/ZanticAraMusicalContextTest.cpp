/*
 * Checks that the song model derives bars, grid lines, keys and exported meta events from the
 * tempo, metre and key content of a simulated host. The fixture writes one timeline with a change
 * of all three at 3 s and lets the song follow its context. The tests then read the song before
 * and after the host changes the tempo or removes the context.
 */
#include "ara/ZanticAraMusicalContext.h"
#include "model/SongDataModelAra.h"

#include "ara/AraDocumentFixture.h"
#include "common/TestHome.h"

#include <gtest/gtest.h>

using zantic::test::AraDocument;

namespace
{
/** Keys as a host gives them: the semitones above the root that the key uses. */
std::array<bool, 12> major()   { return { true, false, true, false, true, true, false, true, false, true, false, true }; }
// Natural minor: the third lies 3 semitones above the root, where major has 4.
std::array<bool, 12> minor()   { return { true, false, true, true, false, true, false, true, true, false, true, false }; }

/** 120 beats per minute until 3 s, 90 after; 3/4 for two bars, then 4/4; C major, then E minor
    with the 4/4. */
struct ZanticAraMusicalContextTest  : ::testing::Test
{
    // Declared first, because song and context refer to objects that belong to this document.
    AraDocument d;
    SongDataModelAra& song = *d.controller.getSongModel();
    MusicalContextInterface& context = static_cast<ZanticAraMusicalContext*> (d.context)->asInterface();
    zantic::test::ScopedTempFolder temp;

    ZanticAraMusicalContextTest()
    {
        d.host.edit ([&]
        {
            // Entries pair seconds with quarter notes. From 0 to 3 s there are 6 quarters, 2 a
            // second or 120 BPM; from 3 to 7 s another 6, 1.5 a second or 90 BPM.
            d.host.setTempoEntries (d.context, { { 0.0, 0.0 }, { 3.0, 6.0 }, { 7.0, 12.0 } });
            // Positions are in quarter notes: two 3/4 bars take 6 quarters, so the 4/4 begins at
            // quarter 6, which is 3 s.
            d.host.setBarSignatures (d.context, { { 3, 4, 0.0 }, { 4, 4, 6.0 } });
            // Roots are counted in fifths from C, so 4 is E.
            d.host.setKeySignatures (d.context, { { 0, major(), "C", 0.0 }, { 4, minor(), "Em", 6.0 } });
        });

        // The song reads only the context it has been told to follow.
        song.selectMusicalContext (&context);
    }

    // Writes each line as bar, beat, beats per bar and seconds, so "3.2/4 @3.667" is the second
    // beat of bar 3 in 4/4.
    std::vector<std::string> gridLines (double start, double end)
    {
        std::vector<GridLine> lines;
        song.GetGridLines (start, end, false, false, lines);
        std::vector<std::string> out;

        for (const auto& l : lines)
            out.push_back (std::to_string (l.bar) + "." + std::to_string (l.beat) + "/" + std::to_string (l.beatsPerBar) + " @" + juce::String (l.time, 3).toStdString());

        return out;
    }

    /** The meta events of an export of the range, as "tick: what". */
    std::vector<std::string> exportedMeta (double start, double end)
    {
        const auto file = temp.folder.getChildFile ("export.mid");
        juce::MidiMessageSequence notes;
        notes.addEvent (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 100), start);
        notes.addEvent (juce::MidiMessage::noteOff (10, 36), start + 0.1);
        EXPECT_TRUE (song.WriteMidiWithMeta (file, notes, start, end, {}).wasOk());

        juce::FileInputStream in (file);
        juce::MidiFile midi;
        EXPECT_TRUE (midi.readFrom (in));
        std::vector<std::string> out;

        for (auto* holder : *midi.getTrack (0))
        {
            const auto& m = holder->message;
            const auto tick = std::to_string ((long long) m.getTimeStamp()) + ": ";

            if (m.isTempoMetaEvent())
                out.push_back (tick + "tempo " + juce::String (60.0 / m.getTempoSecondsPerQuarterNote(), 1).toStdString());
            else if (m.isTimeSignatureMetaEvent())
            {
                int n = 0, den = 0;
                m.getTimeSignatureInfo (n, den);
                out.push_back (tick + "metre " + std::to_string (n) + "/" + std::to_string (den));
            }
            else if (m.isKeySignatureMetaEvent())
                out.push_back (tick + "key " + std::to_string (m.getKeySignatureNumberOfSharpsOrFlats()) + (m.isKeySignatureMajorKey() ? " major" : " minor"));
        }

        // Sorted as text, so the result does not depend on the order in which events of the same
        // tick were written.
        std::sort (out.begin(), out.end());
        return out;
    }
};
} // namespace

TEST_F (ZanticAraMusicalContextTest, TheSongModelReadsBarsGridAndMetaEventsFromTheHostsContent)
{
    const auto [barStart, barEnd] = song.GetBarRange (0.2, 0.4);
    EXPECT_DOUBLE_EQ (barStart, 0.0);
    EXPECT_DOUBLE_EQ (barEnd, 1.5) << "a 3/4 bar at 120";

    // An empty range still gives the whole bar around it. Second 4 is quarter 7.5, inside the bar
    // from quarter 6 to 10.
    const auto [fourStart, fourEnd] = song.GetBarRange (4.0, 4.0);
    EXPECT_DOUBLE_EQ (fourStart, 3.0);
    EXPECT_NEAR (fourEnd, 3.0 + 4.0 / 1.5, 1.0e-9) << "a 4/4 bar at 90";

    EXPECT_EQ (gridLines (0.0, 4.0), (std::vector<std::string> {
        "1.1/3 @0.000", "1.2/3 @0.500", "1.3/3 @1.000", "2.1/3 @1.500", "2.2/3 @2.000", "2.3/3 @2.500",
        "3.1/4 @3.000", "3.2/4 @3.667" }));

    // The change at quarter 6 lands on tick 5760, which makes 960 ticks per quarter note.
    EXPECT_EQ (exportedMeta (0.0, 6.0), (std::vector<std::string> {
        "0: key 0 major", "0: metre 3/4", "0: tempo 120.0", "5760: key 1 minor", "5760: metre 4/4", "5760: tempo 90.0" }));

    EXPECT_EQ (song.GetKeySignatureAt (4.0)->root, "Em");
    EXPECT_EQ (d.host.getContentAccess().getNumOpenReaders(), 0) << "every host content reader is closed again";
}

TEST_F (ZanticAraMusicalContextTest, ATimingUpdateRebuildsTheBarsAndADestroyedContextLeavesTheSongFollowingNone)
{
    d.host.setTempoEntries (d.context, { { 0.0, 0.0 }, { 10.0, 10.0 } });   // 60 throughout

    const auto [start, end] = song.GetBarRange (0.2, 0.4);
    EXPECT_DOUBLE_EQ (start, 0.0);
    EXPECT_DOUBLE_EQ (end, 3.0) << "the 3/4 bar now lasts 3 s";
    // Two 3/4 bars now last 6 s, so bar 3 starts there. The beat at exactly 7 s is included, so
    // the end of the range counts.
    EXPECT_EQ (gridLines (5.5, 7.0), (std::vector<std::string> { "3.1/4 @6.000", "3.2/4 @7.000" }));
    EXPECT_DOUBLE_EQ (song.secondsToBeats (2.0), 2.0) << "snapping follows the new tempo";

    d.host.removeMusicalContext (d.context);
    EXPECT_EQ (song.GetMusicalContext(), nullptr);
    // Without a context a default length is given: at the former 60 BPM a quarter note would last
    // a whole second.
    EXPECT_FLOAT_EQ (song.GetBeatLengthAt (1.0, 4), 0.25f);
    EXPECT_EQ (gridLines (0.0, 4.0), std::vector<std::string>());
    EXPECT_EQ (d.host.getBreaches().total(), 0) << d.host.getBreaches().describe();
}
