/*
 * Checks that a ZanticMultiMidiTrackPlayer keeps its tracks in step with a host that loops,
 * locates, stops or reports unusable times. Tracks carry a synth playing a constant level, so the
 * right output can be computed for each sample from the note list alone. A test prepares the
 * player, adds a track and activates it, then for a block calls followHostPosition first and
 * getNextAudioBlock second: the first call settles where the block lies and whether the host
 * jumped, the second renders it and moves the position on. Other tests cover a busy active-list
 * lock, track removal by prefix and freedom from allocations.
 */
#include "playback/ZanticMultiMidiTrackPlayer.h"

#include "common/AllocationTracker.h"
#include "TestSamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
struct TestNote
{
    float start, end;
    int note;
};

// Gives the notes full velocity, so that the level of a sounding note depends on the sample set
// alone, and sorts the list once it is complete.
std::shared_ptr<NoteEventList> makeNotes (const std::vector<TestNote>& notes)
{
    auto list = std::make_shared<NoteEventList>();

    for (const auto& n : notes)
    {
        auto e = std::make_unique<NoteEvent>();
        e->startTime = n.start;
        e->endTime = n.end;
        e->note = n.note;
        e->velocity = 1.0f;
        list->notes.push_back (std::move (e));
    }

    list->Sort();
    return list;
}

/** One host block: where the host says it is, and how long. */
struct HostBlock
{
    int64_t position;
    int numSamples;
};

/** Blocks of the given size from a to b (the last one shortened to end on b). */
void play (std::vector<HostBlock>& script, int64_t from, int64_t to, int blockSize)
{
    // The last block takes what is left: from 0 to 100 in blocks of 17 gives five of 17 and one of
    // 15. An empty range adds nothing.
    for (auto p = from; p < to; p += blockSize)
        script.push_back ({ p, (int) std::min<int64_t> (blockSize, to - p) });
}

struct ZanticMultiMidiTrackPlayerTest  : ::testing::Test
{
    ZanticMultiMidiTrackPlayerTest()   { formats.registerBasicFormats(); }

    juce::AudioFormatManager formats;
    SynthFactory factory { &formats };

    // Builds a track whose synth has its samples loaded before the track takes ownership of it.
    // The drums flag chooses the name the sample set is loaded under, and the offset goes to
    // setNotes together with the notes.
    std::shared_ptr<MidiTrack> makeTrack (const std::vector<TestNote>& notes, bool drums, double offset = 0.0)
    {
        // Long enough to sound through any test note: 10 s of a constant level.
        const auto& wav = zantic::test::constantWav (0.5f, 441000, 44100.0, 1, 32);
        auto synth = std::make_unique<CtSynth> (nullptr, &formats);
        synth->loadSampleSet (drums ? "drums" : "constant", zantic::test::constantSampleSet (wav, 60));

        auto track = std::make_shared<MidiTrack>();
        track->setSynth (std::move (synth));
        track->setNotes (makeNotes (notes), offset);
        return track;
    }

    /** What the host should hear: a note sounds from its start sample to its end sample, unless
        it started before the last jump (a jump cuts everything and strikes nothing twice). */
    static float expectedLevel (const std::vector<TestNote>& notes, double rate, int64_t sample, int64_t lastJump)
    {
        // Levels of overlapping notes add up. With the loop test's notes, two sound at 0.26 s (0.1
        // to 0.3 s and 0.25 to 0.4 s), so the expected level is 2 * 0.3536, about 0.707.
        float level = 0.0f;

        for (const auto& n : notes)
        {
            const auto s = std::llround ((double) n.start * rate);
            const auto e = std::llround ((double) n.end * rate);

            // The end sample is excluded, and a note on the jump target itself counts. After a
            // loop back to sample 11025, the note that starts at 11025 sounds, while the one that
            // began at 4410 stays silent although its end, 13230, is still ahead.
            if (s >= lastJump && s <= sample && sample < e)
                level += 0.5f * 0.70710678f;
        }

        return level;
    }

    /** Runs a host script; returns the first sample (song position) where the output differs from
        what it should be, or -1. Blocks are rendered the way the owning renderer does. */
    static int64_t runScript (ZanticMultiMidiTrackPlayer& player, const std::vector<HostBlock>& script,
                              const std::vector<TestNote>& notes, double rate, int64_t firstJump = 0)
    {
        juce::AudioBuffer<float> block (2, 8192);
        // The script's first block counts as expected, so it is no jump in itself; notes before
        // firstJump are ruled out through lastJump instead.
        int64_t expectedNext = script.empty() ? 0 : script.front().position;
        auto lastJump = firstJump;

        for (const auto& b : script)
        {
            // The same tolerance as the player's: a difference of up to 20 samples is drift and 21
            // or more is a jump. If the two limits differed, the expected cuts would no longer
            // match the output.
            if (std::abs (b.position - expectedNext) > 20)
                lastJump = b.position;

            // A view of the first numSamples of the shared storage, which limits a script to
            // blocks of 8192 samples. It must be cleared, since it still holds the last block's
            // output.
            juce::AudioBuffer<float> out (block.getArrayOfWritePointers(), 2, b.numSamples);
            out.clear();
            player.followHostPosition ((double) b.position / rate);
            player.getNextAudioBlock (juce::AudioSourceChannelInfo (out));

            for (int i = 0; i < b.numSamples; ++i)
                if (std::abs (out.getSample (0, i) - expectedLevel (notes, rate, b.position + i, lastJump)) > 1.0e-4f)
                    return b.position + i;

            expectedNext = b.position + b.numSamples;
        }

        return -1;
    }
};
} // namespace

TEST_F (ZanticMultiMidiTrackPlayerTest, ScriptedTransportNeitherHangsNorStrikesTwice)
{
    const double rate = 44100.0;
    // Notes on both sides of the loop points, one across the loop end, one on the loop start.
    const std::vector<TestNote> notes {
        { 0.1f, 0.3f, 60 }, { 0.25f, 0.4f, 62 }, { 0.5f, 0.9f, 64 }, { 0.7f, 1.2f, 65 },
        { 1.0f, 1.05f, 67 }, { 1.5f, 1.6f, 60 }, { 2.0f, 2.2f, 62 }, { 2.05f, 2.1f, 64 },
    };
    // In samples the loop runs from 11025 to 44100. The second of these is also where the note at
    // 1.0 s starts, so a pass that stops at the loop end must not let that note be heard.
    const auto loopStart = (int64_t) std::llround (0.25 * rate);
    const auto loopEnd = (int64_t) std::llround (1.0 * rate);

    struct Script { const char* what; std::vector<HostBlock> blocks; };
    std::vector<Script> scripts;

    for (int blockSize : { 1, 17, 256, 512, 4096 })
    {
        Script s { "loop twice, locate forward, stop and resume, locate back", {} };
        play (s.blocks, 0, loopEnd, blockSize);
        play (s.blocks, loopStart, loopEnd, blockSize);
        // The last pass runs one block beyond the loop end before the locate to 1.9 s, so the note
        // at 1.0 s does start here and is then cut by the jump.
        play (s.blocks, loopStart, loopEnd + blockSize, blockSize);
        play (s.blocks, (int64_t) (1.9 * rate), (int64_t) (2.03 * rate), blockSize);
        // stopped here for a while: no blocks, then resumed where it stopped
        play (s.blocks, (int64_t) (2.03 * rate), (int64_t) (2.15 * rate), blockSize);
        play (s.blocks, (int64_t) (0.6 * rate), (int64_t) (1.1 * rate), blockSize);
        scripts.push_back (std::move (s));
    }

    for (const auto& s : scripts)
    {
        SCOPED_TRACE (juce::String (s.what) + ", block " + juce::String (s.blocks.front().numSamples));
        ZanticMultiMidiTrackPlayer player (&factory);
        // The first block is the script's largest, since the opening stretch of 44100 samples is
        // longer than the biggest size, 4096. Shortened blocks come later, at the ends of the
        // stretches.
        player.prepareToPlay (s.blocks.front().numSamples, rate);
        player.addTrack ("t|r", makeTrack (notes, false));
        player.setTrackActive ("t|r", true);

        EXPECT_EQ (runScript (player, s.blocks, notes, rate), -1);
    }
}

// One block brings the player to sample 512; the host then reports 532, 492, 533 or 491. The first
// two are drift in either direction, and the last two are jumps that cut the note begun at 0.
TEST_F (ZanticMultiMidiTrackPlayerTest, SmallHostMovesAreNotJumpsLargerOnesCutNotes)
{
    const double rate = 44100.0;
    const std::vector<TestNote> notes { { 0.0f, 1.0f, 60 } };

    struct Case { int64_t move; bool cut; };
    const Case cases[] = { { 20, false }, { -20, false }, { 21, true }, { -21, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.move);
        ZanticMultiMidiTrackPlayer player (&factory);
        player.prepareToPlay (512, rate);
        player.addTrack ("t|r", makeTrack (notes, false));
        player.setTrackActive ("t|r", true);

        juce::AudioBuffer<float> out (2, 512);
        player.followHostPosition (0.0);
        player.getNextAudioBlock (juce::AudioSourceChannelInfo (out));
        // A single note sounds at about 0.354, so a threshold of 0.3 separates one sounding note
        // from silence.
        ASSERT_GT (out.getMagnitude (0, 512), 0.3f);

        out.clear();
        EXPECT_EQ (player.followHostPosition ((double) (512 + c.move) / rate), c.cut);
        player.getNextAudioBlock (juce::AudioSourceChannelInfo (out));
        EXPECT_EQ (out.getMagnitude (0, 512) > 0.3f, ! c.cut);
    }
}

TEST_F (ZanticMultiMidiTrackPlayerTest, ABusyLockSkipsABlockButKeepsTheTracksInTime)
{
    const double rate = 1000.0;
    // At 1000 samples a second, the note starts at sample 350. Block 1, the one that meets the
    // lock, covers 100 to 199, so a position that stood still there would put the note 100 samples
    // late.
    const std::vector<TestNote> notes { { 0.35f, 0.5f, 60 } };
    ZanticMultiMidiTrackPlayer player (&factory);
    player.prepareToPlay (100, rate);
    player.addTrack ("t|r", makeTrack (notes, true));
    player.setTrackActive ("t|r", true);

    juce::AudioBuffer<float> out (2, 100);
    out.clear();

    for (int b = 0; b < 5; ++b)
    {
        SCOPED_TRACE (b);
        out.clear();
        player.followHostPosition (b * 0.1);

        if (b == 1)
        {
            // The message thread holds the active list: nothing renders, the position moves on.
            const ZanticMultiMidiTrackPlayer::ScopedActiveListLock held (player);
            player.getNextAudioBlock (juce::AudioSourceChannelInfo (out));
        }
        else
        {
            player.getNextAudioBlock (juce::AudioSourceChannelInfo (out));
        }

        EXPECT_EQ (player.getPosition(), (b + 1) * 100);

        // The note at 350 samples still sounds from offset 50 of block 3.
        if (b == 3)
        {
            EXPECT_EQ (zantic::test::firstSoundingSample (out), 50);
        }
    }
}

TEST_F (ZanticMultiMidiTrackPlayerTest, AJumpThatMeetsABusyLockIsStillHandledBeforeTheTracksPlayOn)
{
    // The jump used to be left for the block after: the tracks were only moved, so a forward jump
    // struck every note in between at once and a backward one left the old notes ringing.
    const double rate = 1000.0;
    // Both targets are quiet by the note list: nothing sounds at 6000 to 6099 or at 200 to 299.
    // Any output after the jump therefore comes from a note struck in passing (1000, 2000, 3000 or
    // 4900) or from a voice left over from before it.
    const std::vector<TestNote> notes { { 1.0f, 1.1f, 60 }, { 2.0f, 2.1f, 60 }, { 3.0f, 3.1f, 60 }, { 4.9f, 5.0f, 60 } };

    struct Case { const char* what; int64_t playFrom, playTo, jumpTo; };
    const Case cases[] = {
        { "forward over notes into a quiet stretch", 0, 500, 6000 },
        { "back from ringing notes to a quiet stretch", 4800, 5500, 200 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ZanticMultiMidiTrackPlayer player (&factory);
        player.prepareToPlay (100, rate);
        player.addTrack ("t|r", makeTrack (notes, true));
        // Puts the player where the script begins, so that the first followHostPosition finds no
        // difference and the case has exactly one jump.
        player.setPosition (c.playFrom);
        player.setTrackActive ("t|r", true);

        juce::AudioBuffer<float> out (2, 100);

        for (auto p = c.playFrom; p < c.playTo; p += 100)
        {
            out.clear();
            player.followHostPosition ((double) p / rate);
            player.getNextAudioBlock (juce::AudioSourceChannelInfo (out));
        }

        {
            // The message thread holds the active list just as the host jumps.
            const ZanticMultiMidiTrackPlayer::ScopedActiveListLock held (player);
            // The jump is reported even though the lock is held. The lock is released before the
            // next render, so that block is the one that has to deal with the jump, without a
            // further followHostPosition to remind it.
            EXPECT_TRUE (player.followHostPosition ((double) c.jumpTo / rate));
        }

        out.clear();
        player.getNextAudioBlock (juce::AudioSourceChannelInfo (out));
        EXPECT_EQ (out.getMagnitude (0, 100), 0.0f);
    }
}

TEST_F (ZanticMultiMidiTrackPlayerTest, ActivationMembershipAndRemoval)
{
    ZanticMultiMidiTrackPlayer player (&factory);
    player.prepareToPlay (256, 44100.0);

    auto a = makeTrack ({ { 0.0f, 1.0f, 60 } }, true);
    player.addTrack ("drums|one", a);
    EXPECT_FALSE (player.isTrackActive ("drums|one"));
    EXPECT_EQ (a->getBlockSize(), 256);

    player.setTrackActive ("drums|one", true);
    EXPECT_TRUE (player.isTrackActive ("drums|one"));
    EXPECT_EQ (a->getPlayState(), MidiTrack::statePlaying);

    // Shares its first letters with the group "drums" but not the group. Removal by prefix has to
    // match up to the separator, so "drums|one" and "drums|two" go and "drumsx|three" stays.
    player.addTrack ("drums|two", makeTrack ({}, true));
    player.addTrack ("drumsx|three", makeTrack ({}, true));
    player.setTrackActive ("drums|two", true);

    juce::AudioBuffer<float> out (2, 256);
    out.clear();
    player.getNextAudioBlock (juce::AudioSourceChannelInfo (out));
    ASSERT_GT (out.getMagnitude (0, 256), 0.1f);

    // Deactivating silences the track's voices at once.
    player.setTrackActive ("drums|one", false);
    EXPECT_EQ (a->getPlayState(), MidiTrack::stateStopped);
    out.clear();
    player.getNextAudioBlock (juce::AudioSourceChannelInfo (out));
    EXPECT_EQ (out.getMagnitude (0, 256), 0.0f);

    player.removeTracksWithPrefix ("drums");
    EXPECT_EQ (player.getTracks().size(), 1u);
    EXPECT_NE (player.getTrack ("drumsx|three"), nullptr);
}

TEST_F (ZanticMultiMidiTrackPlayerTest, SteadyStateRenderingAllocatesNothing)
{
    const double rate = 48000.0;
    std::vector<TestNote> notes;

    // A note starts every 10 ms and lasts 0.3 s, so about 30 overlap on each track at any time
    // once it is under way. The pitches repeat after 30 notes, just as the earlier note of that
    // pitch ends.
    for (int i = 0; i < 400; ++i)
        notes.push_back ({ i * 0.01f, i * 0.01f + 0.3f, 40 + i % 30 });

    ZanticMultiMidiTrackPlayer player (&factory);
    player.prepareToPlay (512, rate);
    player.addTrack ("t|a", makeTrack (notes, false));
    player.addTrack ("t|b", makeTrack (notes, true));
    player.setTrackActive ("t|a", true);
    player.setTrackActive ("t|b", true);

    juce::AudioBuffer<float> out (2, 512);
    int64_t host = 0;
    auto renderBlock = [&]
    {
        out.clear();
        player.followHostPosition ((double) host / rate);
        player.getNextAudioBlock (juce::AudioSourceChannelInfo (out));
        host += 512;
    };

    // Rendered before counting begins, so that what the first block may set up once is not held
    // against the steady state.
    renderBlock();
    size_t allocations = 0;

    {
        zantic::test::ScopedAllocationTracker counter;

        for (int b = 0; b < 300; ++b)
            renderBlock();

        // The host stood at 301 * 512 = 154112, so returning to 0 is a jump, and cutting and
        // restarting the notes has to manage without allocating too.
        host = 0;   // a loop back
        for (int b = 0; b < 50; ++b)
            renderBlock();

        // Read while the tracker is still in scope and before the checks, whose own allocations
        // must not be counted.
        allocations = counter.count();
    }

    EXPECT_EQ (allocations, 0u);
    EXPECT_GT (out.getMagnitude (0, 512), 0.1f);
}

// Regression: the host time went through llround unchecked, and the position's difference from
// it overflowed.
TEST_F (ZanticMultiMidiTrackPlayerTest, AHostTimeThatIsNotFiniteOrAbsurdLeavesThePositionAsItWas)
{
    const double rate = 44100.0;
    const auto inf = std::numeric_limits<double>::infinity();
    // 2.1e14 s at 44100 Hz is about 9.26e18 samples, just above the 64-bit limit of about 9.22e18,
    // so these finite times fail only after the conversion to samples.
    const double times[] = { std::numeric_limits<double>::quiet_NaN(), inf, -inf, 2.1e14, -2.1e14, 1.0e300 };

    ZanticMultiMidiTrackPlayer player (&factory);
    player.prepareToPlay (512, rate);
    player.addTrack ("t|r", makeTrack ({ { 0.0f, 1.0f, 60 } }, false));
    player.setTrackActive ("t|r", true);

    for (const auto t : times)
    {
        SCOPED_TRACE (t);
        // Returns to sample 11025 for each time, so the block rendered for the previous one has no
        // influence.
        player.followHostPosition (0.25);
        const auto before = player.getPosition();

        EXPECT_FALSE (player.followHostPosition (t));
        EXPECT_EQ (player.getPosition(), before);

        juce::AudioBuffer<float> out (2, 512);
        out.clear();
        player.getNextAudioBlock (juce::AudioSourceChannelInfo (out));
        EXPECT_EQ (player.getPosition(), before + 512) << "it plays on from where it was";
    }
}
