/*
 * Checks the song model used without ARA, which builds its tempo and bars from logged play head
 * snapshots. Snapshots are sorted and merged, tempo segments are derived from them, and bars are
 * laid out from a numbered bar start; grid lines, snapping and MIDI export then follow those bars.
 * The tests feed hand-made logs, or a log made by the position synthesiser in the way a capture
 * would, and compare bars and ticks with worked values. Saved state is checked against a byte
 * layout written independently here, including damaged streams and extreme values.
 */
#include "model/SongModelNonAra.h"

#include "FakeMusicalContext.h"
#include "MidiReadBack.h"
#include "common/TestHome.h"
#include "model/PositionInfoSynthesiser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
// The position and the bar start are in quarters; the model takes their difference to find where
// the bar began. Quarter 21 in a bar from 20 at 120 means that the bar began 0.5 s before the
// snapshot.
PlayHeadSnapshot snapshot (double seconds, double ppq, double lastBarStart, double bpm, int numerator, int denominator, int bar)
{
    PlayHeadSnapshot s;
    s.timeSeconds = seconds;
    s.ppqPosition = ppq;
    s.ppqOfLastBarStart = lastBarStart;
    s.bpm = bpm;
    s.timeSigNumerator = numerator;
    s.timeSigDenominator = denominator;
    s.barNumber = bar;
    // Marks the values as both usable and given by the host. The bit 0x40 in this mask is the bar
    // number, as the version 1 test below shows.
    s.validFlags = s.hostFlags = 0x7d;
    return s;
}

/** The stream layout written by hand, so that the reader is checked against the format and
    not only against our own writer. */
struct StreamBuilder
{
    int version = 2;
    int ppq = 960;
    KeySignatureEntry currentKey;
    std::vector<KeySignatureEntry> keys;
    std::vector<PlayHeadSnapshot> snapshots;
    // Let the stored count disagree with the entries that follow, for damaged streams.
    std::optional<int> keyCountOverride, snapshotCountOverride;

    // The order of the writes is the format: version, ticks per quarter, current key, counted
    // keys, counted snapshots. Changing a step here without the same change in the model makes the
    // round trip test fail.
    juce::MemoryBlock build() const
    {
        juce::MemoryOutputStream out;
        out.writeInt (version);
        out.writeInt (ppq);
        writeKey (out, currentKey);
        out.writeInt (keyCountOverride.value_or ((int) keys.size()));

        for (const auto& k : keys)
            writeKey (out, k);

        out.writeInt (snapshotCountOverride.value_or ((int) snapshots.size()));

        for (const auto& s : snapshots)
        {
            out.writeDouble (s.timeSeconds);
            out.writeDouble (s.ppqPosition);
            out.writeDouble (s.ppqOfLastBarStart);
            out.writeInt (s.barNumber);
            out.writeDouble (s.bpm);
            out.writeInt (s.timeSigNumerator);
            out.writeInt (s.timeSigDenominator);

            // Version 1 ended a snapshot after the time signature, so the last three fields exist
            // from version 2 on.
            if (version >= 2)
            {
                out.writeInt64 (s.timeInSamples);
                out.writeInt ((int) s.validFlags);
                out.writeInt ((int) s.hostFlags);
            }
        }

        return out.getMemoryBlock();
    }

    static void writeKey (juce::OutputStream& out, const KeySignatureEntry& k)
    {
        out.writeDouble (k.position);
        out.writeString (k.root);
        out.writeString (k.name);
        out.writeInt (k.usesFlats);
    }
};

// The saved bytes serve as a picture of the whole stored state, so two models, or one model before
// and after a call, can be compared in one step.
juce::MemoryBlock streamOf (const SongModelNonAra& song)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (song.WriteToStream (out));
    return out.getMemoryBlock();
}

// The stream reads straight from the block without copying it, which is fine because it doesn't
// outlive this call.
bool readInto (SongModelNonAra& song, const juce::MemoryBlock& block)
{
    juce::MemoryInputStream in (block, false);
    return song.ReadFromStream (in);
}

// Compares exactly, since doubles are stored bit for bit. A snapshot holding a NaN would differ
// even from itself, so this can't be used for one.
void expectSameSnapshot (const PlayHeadSnapshot& a, const PlayHeadSnapshot& b)
{
    EXPECT_EQ (a.timeSeconds, b.timeSeconds);
    EXPECT_EQ (a.timeInSamples, b.timeInSamples);
    EXPECT_EQ (a.ppqPosition, b.ppqPosition);
    EXPECT_EQ (a.ppqOfLastBarStart, b.ppqOfLastBarStart);
    EXPECT_EQ (a.bpm, b.bpm);
    EXPECT_EQ (a.timeSigNumerator, b.timeSigNumerator);
    EXPECT_EQ (a.timeSigDenominator, b.timeSigDenominator);
    EXPECT_EQ (a.barNumber, b.barNumber);
    EXPECT_EQ (a.validFlags, b.validFlags);
    EXPECT_EQ (a.hostFlags, b.hostFlags);
}

/** What a host says while playing 8 bars of 4/4 at 120, 2 bars of 4/4 at 90 (from 16 s,
    quarter 32) and 3/4 at 90 from 21.33 s (quarter 40), logged as a capture logs it: one
    snapshot per 0.25 s block, kept only when bar, metre or host tempo changed. */
std::vector<PlayHeadSnapshot> recordedLog()
{
    PositionInfoSynthesiser synthesiser;
    // The sample rate has to fit the block size below: 12000 samples at 48000 a second are the
    // 0.25 s of one block.
    synthesiser.reset (48000.0, 0.0);
    std::vector<PlayHeadSnapshot> log;

    for (int block = 0; block * 0.25 < 27.0; ++block)
    {
        const auto t = block * 0.25;
        HostPositionValues host;
        host.timeSeconds = t;
        host.timeInSamples = block * 12000;
        host.bpm = t < 16.0 ? 120.0 : 90.0;
        // At 120 two quarters pass in a second, so quarter 32 falls at 16 s; from there 90 gives
        // 1.5 quarters a second.
        host.ppqPosition = t < 16.0 ? t * 2.0 : 32.0 + (t - 16.0) * 1.5;
        const auto threeFour = *host.ppqPosition >= 40.0;
        host.timeSigNumerator = threeFour ? 3 : 4;
        host.timeSigDenominator = 4;
        // Bars of three are counted from quarter 40, where the metre changes, and not from zero.
        // The bar number is left unset, so it has to come from the synthesiser.
        host.ppqOfLastBarStart = threeFour ? 40.0 + std::floor ((*host.ppqPosition - 40.0) / 3.0) * 3.0
                                           : std::floor (*host.ppqPosition / 4.0) * 4.0;

        const auto s = synthesiser.synthesise (host, block * 12000);

        if (! s.has_value())
            continue;

        if (! log.empty())
        {
            const auto& last = log.back();
            // A tempo difference counts only if the host itself gave the tempo. The bar start
            // changes with each new bar, so the log gets at least one entry per bar, taken at the
            // first block in it and often after the bar line: bar 10 begins at 18.67 s, its first
            // block is at 18.75 s.
            const auto unchanged = (std::abs (s->bpm - last.bpm) <= 0.01 || (s->hostFlags & PlayHeadSnapshot::bpmFlag) == 0)
                                    && s->timeSigNumerator == last.timeSigNumerator && s->timeSigDenominator == last.timeSigDenominator
                                    && std::abs (s->ppqOfLastBarStart - last.ppqOfLastBarStart) <= 1.0e-6
                                    && s->barNumber == last.barNumber;
            if (unchanged)
                continue;
        }

        log.push_back (*s);
    }

    return log;
}

/** Reports a length it does not know, as some host streams do. Keeps its own copy of the bytes:
    it is often built from a temporary. */
struct UnknownLengthStream  : juce::InputStream
{
    // inner refers to the member bytes and not to the parameter, which is empty after the move.
    explicit UnknownLengthStream (juce::MemoryBlock b) : bytes (std::move (b)), inner (bytes, false) {}
    // A negative length is how a JUCE stream says that the total is unknown.
    juce::int64 getTotalLength() override            { return -1; }
    bool isExhausted() override                      { return inner.isExhausted(); }
    // The parameter hides the member of the same name; here it is the number of bytes asked for.
    int read (void* dest, int bytes) override        { return inner.read (dest, bytes); }
    juce::int64 getPosition() override               { return inner.getPosition(); }
    bool setPosition (juce::int64 p) override        { return inner.setPosition (p); }
    // Must stay declared above inner, as members are initialised in this order and inner points
    // into it.
    juce::MemoryBlock bytes;
    juce::MemoryInputStream inner;
};

// Each entry changes either the tempo or the metre and leaves the other alone, so a failure shows
// which of the two was handled wrongly.
struct ChangeAfterEightBars { const char* what; double newTempo; int newNumerator; };   // tempo 0: unchanged
const ChangeAfterEightBars changesAfterEightBars[] = { { "tempo change to 90", 90.0, 4 }, { "metre change to 3/4", 0.0, 3 } };

/** 8 bars of 4/4 at the tempo, then the change, with a snapshot every 0.37 s. */
std::vector<PlayHeadSnapshot> logWithAChangeAfterEightBars (double tempo, const ChangeAfterEightBars& change)
{
    const auto newTempo = change.newTempo > 0.0 ? change.newTempo : tempo;
    // Eight bars of 4 quarters at 60 / tempo seconds each: at 60 the change comes after 32 s.
    const auto changeSeconds = 8 * 240.0 / tempo;
    const auto newBarQuarters = (double) change.newNumerator;
    std::vector<PlayHeadSnapshot> log;

    // A step of 0.37 s seldom meets a bar line, so the model has to work bar starts back from
    // positions inside the bar, where rounding comes in.
    for (double t = 0.0; t < changeSeconds + 20.0; t += 0.37)
    {
        if (t < changeSeconds)
        {
            const auto ppq = t * tempo / 60.0;
            const auto barStart = std::floor (ppq / 4.0) * 4.0;
            log.push_back (snapshot (t, ppq, barStart, tempo, 4, 4, (int) (barStart / 4.0) + 1));
        }
        else
        {
            // The change lies at quarter 32. With a new tempo of 90, 3 s later is quarter 36.5,
            // one whole bar on, so the bar began at quarter 36 and has number 10.
            const auto ppq = 32.0 + (t - changeSeconds) * newTempo / 60.0;
            const auto barsIn = std::floor ((ppq - 32.0) / newBarQuarters);
            log.push_back (snapshot (t, ppq, 32.0 + barsIn * newBarQuarters, newTempo, change.newNumerator, 4, 9 + (int) barsIn));
        }
    }

    return log;
}
} // namespace


// The destructor body unregisters the counter before either member is destroyed.
struct SongModelNonAraTest  : ::testing::Test
{
    SongModelNonAra song;
    SongListenerCounter counter;

    SongModelNonAraTest()    { song.addListener (&counter); }
    ~SongModelNonAraTest() override { song.removeListener (&counter); }

    /** One snapshot at 10 s, quarter 21 in the bar from 20, 120 bpm, 4/4, bar 6. */
    void addSingleSnapshot() { song.AddPlayHeadSnapshots ({ snapshot (10.0, 21.0, 20.0, 120.0, 4, 4, 6) }); }
};

//==============================================================================
TEST_F (SongModelNonAraTest, BeforeAnyCaptureItAssumes120FromZero)
{
    EXPECT_DOUBLE_EQ (song.SecondsToBeats (0.0), 0.0);
    EXPECT_DOUBLE_EQ (song.SecondsToBeats (1.5), 3.0);
    EXPECT_DOUBLE_EQ (song.BeatsToSeconds (3.0), 1.5);
    EXPECT_DOUBLE_EQ (song.GetTempoAt (5.0), 120.0);
    EXPECT_EQ (song.GetBarSignatureAt (5.0).numerator, 4);
    // With no bars to measure, the cell length is a fixed 0.25 s; a sixteenth at 120 would be
    // 0.125 s.
    EXPECT_FLOAT_EQ (song.GetBeatLengthAt (1.0, 9), 0.25f);
    EXPECT_EQ (song.GetBarRange (1.0, 2.0), std::make_pair (1.0, 2.0));
    // Compares addresses: with no key list, the lookup hands out the model's own current key.
    EXPECT_EQ (song.GetKeySignatureAt (3.0), &song.GetCurrentKey());
    EXPECT_EQ (song.GetPpq(), 960);
    EXPECT_EQ (song.GetMusicalContext(), nullptr);

    // Starts with one line in it, so that an empty result shows the call cleared the vector.
    std::vector<GridLine> lines { GridLine() };
    song.GetGridLines (0.0, 4.0, false, true, lines);
    EXPECT_TRUE (lines.empty());

    // An empty capture changes nothing and must not notify.
    song.AddPlayHeadSnapshots ({});
    EXPECT_EQ (counter.songChanges, 0);
}

TEST_F (SongModelNonAraTest, ASingleSnapshotAnchorsTheBarsBeforeAndAfterIt)
{
    // Quarter 21 is one quarter past the bar start, so bar 6 began at 9.5 s. Five bars of 2 s
    // before it put the start of bar 1 at -0.5 s.
    addSingleSnapshot();
    EXPECT_EQ (counter.songChanges, 1);

    const auto& bars = song.GetBars();
    // The six bars up to the snapshot and one beyond it.
    ASSERT_EQ (bars.size(), 7u);

    for (size_t i = 0; i < bars.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (bars[i].number, (int) i + 1);
        EXPECT_DOUBLE_EQ (bars[i].startSeconds, -0.5 + 2.0 * (double) i);
        EXPECT_DOUBLE_EQ (bars[i].endSeconds, 1.5 + 2.0 * (double) i);
        EXPECT_EQ (bars[i].numerator, 4);
        EXPECT_DOUBLE_EQ (bars[i].bpm, 120.0);
    }

    EXPECT_DOUBLE_EQ (bars[4].startSeconds, 7.5);
    EXPECT_DOUBLE_EQ (bars.back().endSeconds, 13.5);

    // The tempo map starts at the snapshot's bar start: earlier times clamp to it.
    EXPECT_DOUBLE_EQ (song.SecondsToBeats (9.5), 0.0);
    EXPECT_DOUBLE_EQ (song.SecondsToBeats (3.0), 0.0);
    // Beats count from the start of the map, not from the host's quarters: 10.5 s is beat 2 here,
    // though the host would call it quarter 22.
    EXPECT_DOUBLE_EQ (song.SecondsToBeats (10.5), 2.0);
    // The conversion back clamps in the same way, so a beat below zero gives the start of the map.
    EXPECT_DOUBLE_EQ (song.BeatsToSeconds (-1.0), 9.5);
    EXPECT_DOUBLE_EQ (song.BeatsToSeconds (2.0), 10.5);
}

TEST_F (SongModelNonAraTest, ACaptureBegunInACountInHasItsBarOneAtZero)
{
    // The count-in's bars all read 1: taking the first of them as bar 1 put bar 1 before zero
    // and left the last captured bars without a grid.
    struct Case { const char* what; int numerator; int countInBars; };
    const Case cases[] = { { "two bars of 4/4", 4, 2 }, { "one bar of 3/4", 3, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto barQuarters = (double) c.numerator;
        std::vector<PlayHeadSnapshot> log;

        // With two bars of count-in the bars run from -2 to 2, at quarters -8 to 8, and their
        // numbers read 1, 1, 1, 2, 3. Bar 1 has to land on the last of the three that read 1.
        for (int bar = -c.countInBars; bar < 3; ++bar)
        {
            const auto ppq = bar * barQuarters;
            log.push_back (snapshot (ppq * 0.5, ppq, ppq, 120.0, c.numerator, 4, std::max (bar + 1, 1)));
        }

        SongModelNonAra captured;
        captured.AddPlayHeadSnapshots (log);

        const auto& bars = captured.GetBars();
        ASSERT_EQ (bars.size(), 4u);   // the three played and one beyond

        for (size_t i = 0; i < bars.size(); ++i)
        {
            SCOPED_TRACE (i);
            EXPECT_EQ (bars[i].number, (int) i + 1);
            EXPECT_DOUBLE_EQ (bars[i].startSeconds, barQuarters * 0.5 * (double) i);
        }
    }
}

TEST_F (SongModelNonAraTest, BarRangesGridLinesAndCellLengthsFollowTheBars)
{
    addSingleSnapshot();

    // The bars begin at -0.5, 1.5, 3.5 and so on. A range within the bar from 1.5 widens to that
    // bar, and one reaching 4.0 takes in the next bar too.
    EXPECT_EQ (song.GetBarRange (2.3, 2.9), std::make_pair (1.5, 3.5));
    EXPECT_EQ (song.GetBarRange (2.3, 4.0), std::make_pair (1.5, 5.5));
    // Past the last bar, which ends at 13.5 s, and for a range that runs backwards, the input
    // comes back unchanged.
    EXPECT_EQ (song.GetBarRange (20.0, 21.0), std::make_pair (20.0, 21.0));
    EXPECT_EQ (song.GetBarRange (3.0, 2.0), std::make_pair (3.0, 2.0));

    std::vector<GridLine> lines;
    // Although widening is off, the bar touched by the range gives its lines from 1.5 s on. The
    // ARA model, asked in the same way, leaves out lines before the start of the range.
    song.GetGridLines (2.3, 2.9, false, false, lines);
    ASSERT_EQ (lines.size(), 4u);

    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ (lines[(size_t) k].bar, 2);
        EXPECT_EQ (lines[(size_t) k].beat, k + 1);
        EXPECT_EQ (lines[(size_t) k].beatsPerBar, 4);
        EXPECT_DOUBLE_EQ (lines[(size_t) k].time, 1.5 + 0.5 * k);
    }

    // With bars only, the two touched bars give one line each, at 1.5 s and 3.5 s.
    song.GetGridLines (2.3, 4.0, true, false, lines);
    ASSERT_EQ (lines.size(), 2u);
    EXPECT_DOUBLE_EQ (lines[1].time, 3.5);

    // A beat lasts 0.5 s, so a quarter of a beat is 0.125 s and two beats are 1 s.
    EXPECT_FLOAT_EQ (song.GetBeatLengthAt (2.0, 9), 0.125f);
    EXPECT_FLOAT_EQ (song.GetBeatLengthAt (2.0, 3), 1.0f);
    EXPECT_FLOAT_EQ (song.GetBeatLengthAt (-5.0, 4), 0.5f);   // outside every bar: the last one
}

TEST_F (SongModelNonAraTest, OddMetresGiveTheirBeatLines)
{
    // Three quarters at 120 end at 1.5 s, where the 6/8 bar begins. Its beats are eighths of 0.25
    // s, so it too lasts 1.5 s.
    song.AddPlayHeadSnapshots ({ snapshot (0.0, 0.0, 0.0, 120.0, 3, 4, 1), snapshot (1.5, 3.0, 3.0, 120.0, 6, 8, 2) });

    std::vector<GridLine> lines;
    song.GetGridLines (0.0, 1.0, false, false, lines);
    ASSERT_EQ (lines.size(), 3u);
    EXPECT_EQ (lines[2].beatsPerBar, 3);
    EXPECT_DOUBLE_EQ (lines[2].time, 1.0);

    song.GetGridLines (1.6, 2.0, false, false, lines);
    ASSERT_EQ (lines.size(), 6u);

    for (size_t k = 0; k < 6; ++k)
    {
        EXPECT_EQ (lines[k].beatsPerBar, 6);
        EXPECT_DOUBLE_EQ (lines[k].time, 1.5 + 0.25 * (double) k);
    }
}

TEST_F (SongModelNonAraTest, MergingKeepsOneSnapshotPerTimeAndOneSegmentPerTempo)
{
    struct Case
    {
        const char* what;
        std::vector<PlayHeadSnapshot> log;
        size_t snapshots;
        // Expected starts are bar starts worked back from the snapshot, which can lie before the
        // snapshot's own time.
        std::vector<std::pair<double, double>> segments;   // start, bpm
    };

    // The tempo in a snapshot is also used to find its bar start: at 2.5 s, one quarter into a bar
    // at 121, the segment starts at 2.5 - 60 / 121 s. In the first case two quarters at 100 are
    // 1.2 s back from the snapshot that is kept.
    const Case cases[] = {
        { "two snapshots 0.5 microseconds apart keep the later",
          { snapshot (1.0, 2.0, 0.0, 120.0, 4, 4, 1), snapshot (1.0 + 5.0e-7, 2.0, 0.0, 100.0, 4, 4, 1) },
          1, { { 1.0 + 5.0e-7 - 2.0 * 0.6, 100.0 } } },
        { "a tempo change of 0.005 is no new segment",
          { snapshot (0.0, 0.0, 0.0, 120.0, 4, 4, 1), snapshot (2.0, 4.0, 4.0, 120.005, 4, 4, 2) },
          2, { { 0.0, 120.0 } } },
        { "a tempo change of 1 starts at the bar of its snapshot",
          { snapshot (0.0, 0.0, 0.0, 120.0, 4, 4, 1), snapshot (2.5, 5.0, 4.0, 121.0, 4, 4, 2) },
          2, { { 0.0, 120.0 }, { 2.5 - 60.0 / 121.0, 121.0 } } },
        { "out of order captures are sorted",
          { snapshot (2.5, 5.0, 4.0, 121.0, 4, 4, 2), snapshot (0.0, 0.0, 0.0, 120.0, 4, 4, 1) },
          2, { { 0.0, 120.0 }, { 2.5 - 60.0 / 121.0, 121.0 } } },
        { "unusable tempos read as 120 and times that are not numbers are dropped",
          { snapshot (0.0, 0.0, 0.0, -5.0, 4, 4, 1), snapshot (std::numeric_limits<double>::quiet_NaN(), 1.0, 0.0, 60.0, 4, 4, 1),
            snapshot (2.0, 4.0, 4.0, std::numeric_limits<double>::infinity(), 4, 4, 2) },
          2, { { 0.0, 120.0 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new model for each case, so that the snapshots of an earlier case take no part in the
        // merge.
        SongModelNonAra fresh;
        fresh.AddPlayHeadSnapshots (c.log);
        EXPECT_EQ (fresh.GetSnapshots().size(), c.snapshots);

        const auto& segments = fresh.GetTempoSegments();
        ASSERT_EQ (segments.size(), c.segments.size());

        for (size_t i = 0; i < segments.size(); ++i)
        {
            EXPECT_NEAR (segments[i].startSeconds, c.segments[i].first, 1.0e-9);
            EXPECT_DOUBLE_EQ (segments[i].bpm, c.segments[i].second);
        }
    }
}

TEST_F (SongModelNonAraTest, ARecordedLogGivesTheBarsAndTempoThatThePlayHeadReported)
{
    const auto log = recordedLog();
    // Guards the comparison below against a log that came out nearly empty.
    ASSERT_GT (log.size(), 10u);
    song.AddPlayHeadSnapshots (log);

    const auto& bars = song.GetBars();
    ASSERT_EQ (bars.size(), 14u);   // 13 captured bars and one beyond

    struct Expected { int number; double start, end; int numerator; double bpm; };
    std::vector<Expected> expected;

    for (int i = 1; i <= 8; ++i)
        expected.push_back ({ i, 2.0 * (i - 1), 2.0 * i, 4, 120.0 });

    // Four quarters at 90 last 8/3 s, so bars 9 and 10 end at 16 + 16/3 = 21.33 s, where the metre
    // changes.
    expected.push_back ({ 9, 16.0, 16.0 + 8.0 / 3.0, 4, 90.0 });
    expected.push_back ({ 10, 16.0 + 8.0 / 3.0, 16.0 + 16.0 / 3.0, 4, 90.0 });

    // Three quarters at 90 last 2 s. Bar 13 begins at 25.33 s, before the log ends; bar 14 is the
    // one added beyond it.
    for (int i = 11; i <= 14; ++i)
        expected.push_back ({ i, 16.0 + 16.0 / 3.0 + 2.0 * (i - 11), 16.0 + 16.0 / 3.0 + 2.0 * (i - 10), 3, 90.0 });

    for (size_t i = 0; i < bars.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (bars[i].number, expected[i].number);
        EXPECT_NEAR (bars[i].startSeconds, expected[i].start, 1.0e-9);
        EXPECT_NEAR (bars[i].endSeconds, expected[i].end, 1.0e-9);
        EXPECT_EQ (bars[i].numerator, expected[i].numerator);
        EXPECT_DOUBLE_EQ (bars[i].bpm, expected[i].bpm);
    }

    struct Point { double seconds, beats; };
    // The last point crosses both changes: 26 s is 4.67 s after quarter 40, and at 1.5 quarters a
    // second that adds 7.
    const Point points[] = { { 0.0, 0.0 }, { 10.0, 20.0 }, { 16.0, 32.0 }, { 16.0 + 16.0 / 3.0, 40.0 }, { 26.0, 47.0 } };

    for (const auto& p : points)
    {
        SCOPED_TRACE (p.seconds);
        EXPECT_NEAR (song.SecondsToBeats (p.seconds), p.beats, 1.0e-9);
        EXPECT_NEAR (song.BeatsToSeconds (p.beats), p.seconds, 1.0e-9);
    }

    EXPECT_DOUBLE_EQ (song.GetTempoAt (15.9), 120.0);
    EXPECT_DOUBLE_EQ (song.GetTempoAt (16.1), 90.0);
    EXPECT_EQ (song.GetBarSignatureAt (22.0).numerator, 3);
    EXPECT_EQ (song.GetBarSignatureAt (20.0).numerator, 4);

    // Snapping to quarters follows the tempo change.
    EXPECT_FLOAT_EQ (song.SnapTime (16.0 + 2.0 / 3.0 + 0.1, 4, 0.0), 16.0f + 2.0f / 3.0f);
}

// Regression: a tempo or metre change starts at a bar start worked out from the host's position,
// which could lie a rounding error after the same bar start reached by adding up bar lengths.
// That bar then kept the old tempo or metre and every later bar line was misplaced.
TEST_F (SongModelNonAraTest, TheBarAtATempoOrMetreChangeTakesTheNewOne)
{
    for (const auto& c : changesAfterEightBars)
    {
        // A hundred tempos from 60 to 129.3, because the direction in which a bar start is rounded
        // differs from one tempo to the next.
        for (int step = 0; step < 100; ++step)
        {
            const auto tempo = 60.0 + 0.7 * step;
            SCOPED_TRACE (testing::Message() << c.what << " after 8 bars at " << tempo);
            const auto newTempo = c.newTempo > 0.0 ? c.newTempo : tempo;
            const auto changeSeconds = 8 * 240.0 / tempo;

            SongModelNonAra changing;
            changing.AddPlayHeadSnapshots (logWithAChangeAfterEightBars (tempo, c));
            const auto& bars = changing.GetBars();
            // The checks below reach index 10, so fewer bars must end the test here.
            ASSERT_GE (bars.size(), 11u);
            // Index 8 is bar 9, the first after the change. Index 10 lies two bars of the new
            // length later, which fails if bar 9 kept the old length.
            EXPECT_EQ (bars[8].bpm, newTempo);
            EXPECT_EQ (bars[8].numerator, c.newNumerator);
            EXPECT_NEAR (bars[10].startSeconds, changeSeconds + 2 * c.newNumerator * 60.0 / newTempo, 1.0e-6);
        }
    }
}

//==============================================================================
TEST_F (SongModelNonAraTest, ExportWithoutCapturesWrites120InFourFour)
{
    zantic::test::ScopedTempFolder temp;
    const auto file = temp.folder.getChildFile ("export.mid");
    juce::MidiMessageSequence notes;
    notes.addEvent (juce::MidiMessage::noteOn (10, 38, (juce::uint8) 90), 2.5);
    notes.addEvent (juce::MidiMessage::noteOff (10, 38), 2.6);

    // These values differ from what the model uses, so the ticks below show that neither has an
    // effect: 0.5 s is still 960 ticks from zero, without four bars added in front.
    MidiExportOptions ignored;
    ignored.ticksPerQuarter = 96;
    ignored.startBar = 5;
    ASSERT_TRUE (song.WriteMidiWithMeta (file, notes, 2.0, 6.0, ignored).wasOk());

    const MidiReadBack back (file);
    ASSERT_TRUE (back.readOk);
    EXPECT_EQ (back.fileType, 1);
    EXPECT_EQ (back.midi.getTimeFormat(), 960);
    // The time signature comes before the tempo here, the reverse of the order in the ARA export.
    EXPECT_EQ (back.metaEvents(), (std::vector<std::string> { "0: FF 58 04 04 02 01 60", "0: FF 51 03 07 A1 20" }));
    EXPECT_EQ (back.noteOnTicks(), (std::vector<double> { 960 }));
    // The note off, 0.6 s after the start, is 1.2 quarters or 1152 ticks, left in the caller's own
    // sequence.
    EXPECT_DOUBLE_EQ (notes.getEventTime (1), 1152.0);
}

TEST_F (SongModelNonAraTest, ExportCarriesTheCapturedTempoAndMetreChanges)
{
    song.AddPlayHeadSnapshots (recordedLog());
    zantic::test::ScopedTempFolder temp;
    const auto file = temp.folder.getChildFile ("export.mid");

    struct Case { double start; std::vector<std::string> meta; };
    // The changes at quarters 32 and 40 are ticks 30720 and 38400 when exported from zero. From 17
    // s, which is quarter 33.5, the tempo of 90 already holds and is written at tick 0, and the
    // metre change is 6.5 quarters or 6240 ticks away.
    const Case cases[] = {
        { 0.0, { "0: FF 58 04 04 02 01 60", "0: FF 51 03 07 A1 20", "30720: FF 51 03 0A 2C 2B", "38400: FF 58 04 03 02 01 60" } },
        { 17.0, { "0: FF 58 04 04 02 01 60", "0: FF 51 03 0A 2C 2B", "6240: FF 58 04 03 02 01 60" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.start);
        // No notes at all: the tempo and metre events are written regardless.
        juce::MidiMessageSequence notes;
        ASSERT_TRUE (song.WriteMidiWithMeta (file, notes, c.start, 30.0, MidiExportOptions()).wasOk());
        EXPECT_EQ (MidiReadBack (file).metaEvents(), c.meta);
    }
}

// Regression: exported from the bar where the change begins, the file kept the old tempo or
// metre, since the change then fell on tick 0 where only the values before it were written.
TEST_F (SongModelNonAraTest, AnExportFromTheBarOfAChangeStartsWithTheNewValues)
{
    zantic::test::ScopedTempFolder temp;
    const auto file = temp.folder.getChildFile ("export.mid");

    for (const auto& c : changesAfterEightBars)
    {
        for (int step = 0; step < 100; ++step)
        {
            const auto tempo = 60.0 + 0.7 * step;
            SCOPED_TRACE (testing::Message() << c.what << " after 8 bars at " << tempo);

            SongModelNonAra changing;
            changing.AddPlayHeadSnapshots (logWithAChangeAfterEightBars (tempo, c));
            ASSERT_GE (changing.GetBars().size(), 9u);

            juce::MidiMessageSequence notes;
            // Starts at the bar start the model itself worked out, so the change and the start of
            // the export are meant to be the same moment, and rounding decides if they compare as
            // equal.
            ASSERT_TRUE (changing.WriteMidiWithMeta (file, notes, changing.GetBars()[8].startSeconds, 60.0, {}).wasOk());

            const MidiReadBack back (file);
            ASSERT_TRUE (back.readOk);
            const auto* meta = back.midi.getTrack (0);
            ASSERT_NE (meta, nullptr);
            double firstTempo = 0.0;
            int firstNumerator = 0, denominator = 0;

            for (auto* holder : *meta)
            {
                const auto& m = holder->message;

                // Looks at tick 0 alone. If several tempos stand there, the last one read wins, so
                // an old value written after the new one would show.
                if (m.getTimeStamp() > 0.0)
                    continue;

                if (m.isTempoMetaEvent())
                    firstTempo = 60.0 / m.getTempoSecondsPerQuarterNote();
                else if (m.isTimeSignatureMetaEvent())
                    m.getTimeSignatureInfo (firstNumerator, denominator);
            }

            // The file stores whole microseconds per quarter. At 129.3 one microsecond changes the
            // tempo by about 0.0003, which the tolerance of 0.001 allows for.
            EXPECT_NEAR (firstTempo, c.newTempo > 0.0 ? c.newTempo : tempo, 1.0e-3);
            EXPECT_EQ (firstNumerator, c.newNumerator);
        }
    }
}

//==============================================================================
TEST_F (SongModelNonAraTest, TheStreamRoundTripsInEveryVersionItReads)
{
    StreamBuilder v2;
    // Differs from the default of 960, so a value that was not read would show.
    v2.ppq = 480;
    v2.currentKey = { 0.0, "Eb", "Eb", 1 };
    v2.keys = { { 0.0, "D", "D", 0 }, { 8.0, "Bbm", "Bbm", 1 } };
    v2.snapshots = recordedLog();
    v2.snapshots[3].hostFlags = 0x12345;   // stored as is, whatever it says

    SongModelNonAra restored;
    ASSERT_TRUE (readInto (restored, v2.build()));
    EXPECT_EQ (restored.GetPpq(), 480);
    EXPECT_EQ (restored.GetCurrentKey(), v2.currentKey);
    EXPECT_EQ (restored.GetKeys(), v2.keys);
    ASSERT_EQ (restored.GetSnapshots().size(), v2.snapshots.size());

    for (size_t i = 0; i < v2.snapshots.size(); ++i)
        expectSameSnapshot (restored.GetSnapshots()[i], v2.snapshots[i]);

    // Writing again must give the same bytes as the layout built by hand, which ties the writer to
    // the format as well as the reader.
    EXPECT_EQ (streamOf (restored), v2.build());
    EXPECT_EQ (restored.GetBars().size(), 14u);
    // Keys are placed in seconds here, and a time before the first one gets the first one.
    EXPECT_EQ (restored.GetKeySignatureAt (-1.0)->root, "D");
    EXPECT_EQ (restored.GetKeySignatureAt (9.0)->root, "Bbm");

    // Version 1 stored the log without sample positions and flags, and is completed on reading.
    auto v1 = v2;
    // The builder then leaves out sample positions and flags, though the snapshots in memory still
    // have them.
    v1.version = 1;
    SongModelNonAra fromVersion1;
    SongListenerCounter v1Counter;
    fromVersion1.addListener (&v1Counter);
    ASSERT_TRUE (readInto (fromVersion1, v1.build()));
    // Completing the old snapshots while reading must still add up to one notice.
    EXPECT_EQ (v1Counter.songChanges, 1);
    ASSERT_EQ (fromVersion1.GetSnapshots().size(), v1.snapshots.size());

    for (size_t i = 0; i < v1.snapshots.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto& s = fromVersion1.GetSnapshots()[i];
        EXPECT_EQ (s.timeInSamples, 0);
        EXPECT_EQ (s.validFlags, 0x7du);
        EXPECT_EQ (s.hostFlags, 0x3du);   // everything but the bar number came from the stored log
        // The bar number, although no longer marked as coming from the host, has to equal the
        // stored one, or bars would be renumbered in old songs.
        EXPECT_EQ (s.barNumber, v2.snapshots[i].barNumber);
        EXPECT_EQ (s.ppqOfLastBarStart, v2.snapshots[i].ppqOfLastBarStart);
    }

    EXPECT_EQ (fromVersion1.GetBars().size(), 14u);

    // What version 1 gave, version 2 keeps.
    SongModelNonAra again;
    ASSERT_TRUE (readInto (again, streamOf (fromVersion1)));
    // The completed values are saved as they are, so completion happens once: a second reading
    // leaves the reduced host flags alone.
    EXPECT_EQ (streamOf (again), streamOf (fromVersion1));
    fromVersion1.removeListener (&v1Counter);
}

TEST_F (SongModelNonAraTest, VersionOneSnapshotsThatCannotBeCompletedStayAsStored)
{
    StreamBuilder v1;
    v1.version = 1;
    v1.snapshots = { snapshot (std::numeric_limits<double>::quiet_NaN(), 1.0, 0.0, 120.0, 4, 4, 3),
                     snapshot (4.0, 8.0, 8.0, 120.0, 4, 4, 3) };
    v1.snapshots[1].bpm = -1.0;   // no tempo and nothing earlier to take it from

    ASSERT_TRUE (readInto (song, v1.build()));
    // Both snapshots stay in the log, even the one whose time is not a number, so saving again
    // does not lose them.
    ASSERT_EQ (song.GetSnapshots().size(), 2u);

    for (const auto& s : song.GetSnapshots())
    {
        EXPECT_EQ (s.timeInSamples, 0);
        EXPECT_EQ (s.validFlags, 0x7du);
        // Keeps the full mask, where a completed snapshot would have lost the bar number's bit.
        EXPECT_EQ (s.hostFlags, 0x7du);
        EXPECT_EQ (s.barNumber, 3);
    }

    // The unusable one is left out of the bars, the other anchors them with a tempo of 120.
    ASSERT_EQ (song.GetBars().size(), 4u);
    // Bar 3 at 4 s with bars of 2 s puts bar 1 at zero; the fourth bar is the one beyond the
    // snapshot.
    EXPECT_DOUBLE_EQ (song.GetBars()[2].startSeconds, 4.0);
}

TEST_F (SongModelNonAraTest, AnUnreadableStreamLeavesTheModelUnchanged)
{
    // Gives the model content of its own, so that a partly applied read would show up in the saved
    // bytes.
    addSingleSnapshot();
    const auto before = streamOf (song);
    const auto changesBefore = counter.songChanges;

    StreamBuilder good;
    good.keys = { { 0.0, "D", "D", 0 } };
    good.snapshots = recordedLog();
    const auto goodBytes = good.build();

    std::vector<std::pair<std::string, juce::MemoryBlock>> bad;

    // The versions on either side of the two that can be read, and a negative one.
    for (auto version : { 0, 3, -1 })
    {
        auto b = good;
        b.version = version;
        bad.emplace_back ("version " + std::to_string (version), b.build());
    }

    // Both counts promise far more entries than the stream has bytes for, so they have to be
    // refused.
    for (auto count : { 0x7fffffff, 1000000 })
    {
        auto keys = good;
        keys.keyCountOverride = count;
        bad.emplace_back ("key count " + std::to_string (count), keys.build());

        auto snapshots = good;
        snapshots.snapshotCountOverride = count;
        bad.emplace_back ("snapshot count " + std::to_string (count), snapshots.build());
    }

    // Tries each length short of the full stream. No shorter prefix may pass, because the last
    // field of the last snapshot ends the format.
    for (size_t cut = 0; cut < goodBytes.getSize(); ++cut)
        bad.emplace_back ("cut at " + std::to_string (cut), juce::MemoryBlock (goodBytes.getData(), cut));

    // Regression: a key name that is not UTF-8 was kept, and the next save wrote past its end.
    {
        auto named = good;
        // The two placeholder characters keep the string's length, so they can be overwritten in
        // the finished bytes without moving what follows.
        named.keys = { { 0.0, "D", "D@@", 0 } };
        auto bytes = named.build();
        auto* data = static_cast<char*> (bytes.getData());
        // Searches the raw bytes, since the block contains zeros that would end a string search
        // early.
        auto* at = std::search (data, data + bytes.getSize(), "D@@", "D@@" + 3);
        ASSERT_NE (at, data + bytes.getSize());
        // E2 82 opens a three-byte UTF-8 character, and the string's closing zero stands where the
        // third byte belongs.
        at[1] = '\xE2';
        at[2] = '\x82';
        bad.emplace_back ("a key name ending inside a character", bytes);
    }

    for (const auto& [what, bytes] : bad)
    {
        SCOPED_TRACE (what);
        EXPECT_FALSE (readInto (song, bytes));
        EXPECT_EQ (streamOf (song), before);
    }

    // A failed read must not notify either, as nothing has changed.
    EXPECT_EQ (counter.songChanges, changesBefore);

    // A stream of unknown length cannot be measured up front: it fails where the bytes run out.
    auto huge = good;
    huge.snapshotCountOverride = 0x7fffffff;
    UnknownLengthStream unknown (huge.build());
    EXPECT_FALSE (song.ReadFromStream (unknown));
    EXPECT_EQ (streamOf (song), before);

    // The same kind of stream with all its bytes is read, so the failure above came from the
    // missing data and not from the unknown length.
    UnknownLengthStream whole (goodBytes);
    EXPECT_TRUE (song.ReadFromStream (whole));
    EXPECT_EQ (song.GetSnapshots().size(), good.snapshots.size());
}

TEST_F (SongModelNonAraTest, StoredValuesThatCannotBeUsedFallBackSafely)
{
    StreamBuilder stream;
    stream.ppq = 0;                  // no MIDI file can be written with this division
    stream.keyCountOverride = -3;    // negative counts read nothing
    stream.snapshots = { snapshot (0.0, 0.0, 0.0, 120.0, 1000, 4, 1),
                         snapshot (2.0, 4.0, 4.0, 120.0, 4, 4, std::numeric_limits<int32_t>::max()) };

    ASSERT_TRUE (readInto (song, stream.build()));
    EXPECT_EQ (song.GetPpq(), 960);
    EXPECT_TRUE (song.GetKeys().empty());
    // A numerator of 1000 is not usable and reads as 4.
    EXPECT_EQ (song.GetBarSignatures().front().numerator, 4);

    // The division in a MIDI file header has 15 bits for ticks per quarter, as the top bit selects
    // another time format; 0x8000 no longer fits.
    stream.ppq = 0x8000;
    stream.snapshots.clear();
    ASSERT_TRUE (readInto (song, stream.build()));
    EXPECT_EQ (song.GetPpq(), 960);
}

// Regression: a stored log at an absurd tempo in 255/255 had the grid of a few seconds ask for
// 255 lines in each of a million bars (hundreds of thousands in 30 s), and a log of huge tempos
// or times counted beats to infinity.
TEST_F (SongModelNonAraTest, AStoredTempoMapIsBoundedToWhatHostsOffer)
{
    const auto maxInt = std::numeric_limits<int32_t>::max();

    // firstBpm is the tempo expected for the first segment: the nearest limit where the stored one
    // lies outside, or the stored 90 where the damage is in a later snapshot.
    struct Case { const char* what; std::vector<PlayHeadSnapshot> snapshots; double firstBpm; };
    const Case cases[] = {
        { "10^12 bpm in 255/255",            { snapshot (0.0, 0.0, 0.0, 1.0e12, 255, 255, maxInt) }, SongModelNonAra::maxTempo },
        { "10^300 bpm, then a later change", { snapshot (0.0, 0.0, 0.0, 1.0e300, 4, 4, 1), snapshot (1.0e8, 4.0, 4.0, 1.0e300, 3, 4, 2) },
                                             SongModelNonAra::maxTempo },
        { "a tempo near zero",               { snapshot (0.0, 0.0, 0.0, 1.0e-300, 4, 4, 1) }, SongModelNonAra::minTempo },
        { "a time beyond any song",          { snapshot (0.0, 0.0, 0.0, 90.0, 4, 4, 1), snapshot (1.0e300, 0.0, 0.0, 1000.0, 4, 4, 2) }, 90.0 },
        { "a bar start beyond any song",     { snapshot (0.0, 0.0, 0.0, 90.0, 4, 4, 1), snapshot (5.0, 1.0e200, 0.0, 1000.0, 4, 4, 2) }, 90.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StreamBuilder stream;
        stream.snapshots = c.snapshots;
        ASSERT_TRUE (readInto (song, stream.build()));

        ASSERT_FALSE (song.GetTempoSegments().empty());
        EXPECT_EQ (song.GetTempoSegments().front().bpm, c.firstBpm);

        for (const auto& segment : song.GetTempoSegments())
        {
            EXPECT_GE (segment.bpm, SongModelNonAra::minTempo);
            EXPECT_LE (segment.bpm, SongModelNonAra::maxTempo);
            // The beats at a segment's start add up over the segments before it, so one huge tempo
            // or time could push the later ones to infinity.
            EXPECT_TRUE (std::isfinite (segment.startSeconds) && std::isfinite (segment.startBeats));
        }

        for (double t = 0.0; t <= 30.0; t += 0.5)
            ASSERT_TRUE (std::isfinite (song.SecondsToBeats (t))) << t;

        // At most 1000 bpm, each beat a 255th note: 255 / 4 lines a quarter, 1,063 a second.
        std::vector<GridLine> lines;
        song.GetGridLines (0.0, 30.0, false, false, lines);
        // 1000 / 60 quarters a second with 63.75 lines each are 1062.5 lines a second, or 31,875
        // in 30 s.
        EXPECT_LE (lines.size(), (size_t) 32000);

        for (const auto& line : lines)
            ASSERT_TRUE (std::isfinite (line.time));
    }
}

// Regression (fuzz): a tempo near zero put every bar after the first at infinity, and the model
// still built a million of them, which every grid request then walked.
TEST_F (SongModelNonAraTest, BarsThatWouldLieAtInfinityAreNotBuilt)
{
    // Both are so small that 60 divided by them overflows to infinity, which is what an unlimited
    // quarter length would be.
    for (const auto bpm : { 5.0e-324, 1.0e-310 })
    {
        // An ordinary next number and the largest one, since the number also decides how many bars
        // are asked for.
        for (const auto bar : { 2, std::numeric_limits<int32_t>::max() })
        {
            SCOPED_TRACE (testing::Message() << bpm << " bpm, bar " << bar);
            StreamBuilder stream;
            stream.snapshots = { snapshot (0.0, 0.0, 0.0, 120.0, 4, 4, 1), snapshot (1.0, 2.0, 2.0, bpm, 3, 4, bar) };
            ASSERT_TRUE (readInto (song, stream.build()));
            EXPECT_EQ (song.GetTempoSegments().back().bpm, SongModelNonAra::minTempo) << "the tempo is held to what hosts offer";

            // The end is checked too, as a last bar may start at a finite time and still have an
            // infinite length.
            for (const auto& b : song.GetBars())
                EXPECT_TRUE (std::isfinite (b.startSeconds) && std::isfinite (b.endSeconds)) << "bar " << b.number;

            std::vector<GridLine> lines;
            song.GetGridLines (0.0, 20.0, false, true, lines);

            for (const auto& line : lines)
                EXPECT_TRUE (std::isfinite (line.time));
        }
    }
}

// Regression (fuzz): a damaged bar number decides where bar 1 lies and how far the bars go. A
// later snapshot's had the model build bars up to it, a million bars past a log of a few; the
// first snapshot's put bar 1 billions of seconds before the log, and all the bars it built there.
TEST_F (SongModelNonAraTest, ADamagedBarNumberBuildsNoBarsFarFromTheLog)
{
    const auto maxInt = std::numeric_limits<int32_t>::max();
    // Position and bar start follow from the time, while the number is whatever the case says, so
    // the number is the one damaged value.
    const auto at = [] (double seconds, int bar) { const auto ppq = seconds * 2.0;   // 120 bpm, 4/4: a bar is 2 s
                                                   return snapshot (seconds, ppq, std::floor (ppq / 4.0) * 4.0, 120.0, 4, 4, bar); };

    // count includes the bar added beyond the log, unless the numbers run out or the limit on bars
    // is reached.
    struct Case { const char* what; std::vector<PlayHeadSnapshot> snapshots; int firstNumber; double firstStart; size_t count; };
    // In the first two cases the log ends in the bar from 4 s to 6 s, so three bars and one beyond
    // are built whatever the later number claims. With 10^9 at 10 s, five bars of 2 s lead back to
    // zero, so the first number is 999,999,995, and the bars from 0 s to 14 s make eight.
    const Case cases[] = {
        { "a later number of 2^31 - 1",        { at (0.0, 1), at (3.0, 2), at (5.0, maxInt) },          1,             0.0,  4 },
        { "a later number of 500,000",         { at (0.0, 1), at (3.0, 2), at (5.0, 500000) },          1,             0.0,  4 },
        { "a first number of 10^9",            { at (10.0, 1000000000), at (12.0, 1000000001) },        999999995,     0.0,  8 },
        { "a first number of 2^31 - 1",        { at (10.0, maxInt) },                                   maxInt - 5,    0.0,  6 },   // none past it
        { "a log longer than the limit",       { at (10.0, 1000000000), at (2.0e6 + 10.0, 1001000000) }, 999999995,    0.0,  (size_t) SongModelNonAra::maxBars },
        // What valid logs give, as before.
        { "a count-in numbered below 1",       { at (-4.0, -1), at (-2.0, 0), at (0.0, 1), at (2.0, 2) }, 1,           0.0,  3 },
        { "a log all in its count-in",         { at (-4.0, -1), at (-2.0, 0) },                         1,             0.0,  2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StreamBuilder stream;
        stream.snapshots = c.snapshots;
        ASSERT_TRUE (readInto (song, stream.build()));

        const auto& bars = song.GetBars();
        ASSERT_EQ (bars.size(), c.count);
        EXPECT_EQ (bars.front().number, c.firstNumber);
        EXPECT_DOUBLE_EQ (bars.front().startSeconds, c.firstStart);

        // Finds the first pair of neighbours whose numbers are not consecutive or whose times do
        // not meet exactly; reaching the end means there is none.
        const auto gap = std::adjacent_find (bars.begin(), bars.end(), [] (const auto& a, const auto& b)
                                             { return b.number != a.number + 1 || b.startSeconds != a.endSeconds; });
        EXPECT_EQ (gap, bars.end()) << "bars follow one another from the first";
    }
}
