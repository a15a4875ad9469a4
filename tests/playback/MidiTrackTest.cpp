/*
 * Drives a MidiTrack by hand, without an audio device, and compares what it emits with sample
 * positions worked out in advance. A typical test sets a synth if it needs sound, prepares the
 * track, hands it a note list, seeks and starts playback; it then pulls blocks with renderMidi for
 * the events or render for the audio. Both calls move the track's position on by the block length,
 * so successive calls play successive stretches of the song. Other tests change, lock or swap the
 * note list while it plays, or feed in times that do not fit the sample counter.
 */
#include "playback/MidiTrack.h"

#include "TestSamples.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <tuple>
#include <thread>

namespace
{
// Builds a list from start, end (both in seconds), pitch and velocity (0 to 1). The notes are
// appended directly, so Sort has to run before the list is handed to a track.
std::shared_ptr<NoteEventList> makeNotes (std::initializer_list<std::tuple<float, float, int, float>> notes)
{
    auto list = std::make_shared<NoteEventList>();

    for (const auto& [start, end, pitch, velocity] : notes)
    {
        auto n = std::make_unique<NoteEvent>();
        n->startTime = start;
        n->endTime = end;
        n->note = pitch;
        n->velocity = velocity;
        list->notes.push_back (std::move (n));
    }

    list->Sort();
    return list;
}

// One emitted MIDI message. blockStart + offset is its sample position in the song; keeping the
// two apart lets a test also check which block carried it.
struct Event
{
    int64_t blockStart;
    int offset;
    bool on;
    int note;
    int velocity;
};

// The synths get a pointer to formats, and the tracks that own them are locals of the test bodies,
// so they are gone before the fixture is.
struct MidiTrackTest  : ::testing::Test
{
    MidiTrackTest()   { formats.registerBasicFormats(); }

    juce::AudioFormatManager formats;

    // The sample has the constant value 0.5, so an output sample is simply 0.5 times the gains
    // applied to it, wherever in the sample it was read. The piano set serves the test in which
    // the sound has to end with its note.
    std::unique_ptr<CtSynth> constantSynth (bool drums, int numFrames = 44100)
    {
        const auto& wav = zantic::test::constantWav (0.5f, numFrames, 44100.0, 1, 32);
        auto synth = std::make_unique<CtSynth> (nullptr, &formats);
        synth->loadSampleSet (drums ? "drums" : "piano", zantic::test::constantSampleSet (wav, 60));
        return synth;
    }

    /** Starts one drum note at the song's start; prepared for 64-sample blocks unless told. */
    void playOneNote (MidiTrack& track, bool prepared = true)
    {
        track.setSynth (constantSynth (true));
        if (prepared)
            track.prepare (64, 44100.0);
        track.setNotes (makeNotes ({ { 0.0f, 0.5f, 60, 1.0f } }), 0.0);
        track.seek (0.0);
        track.setPlayState (MidiTrack::statePlaying);
    }

    // Renders the next 64 samples and returns their peak. It moves the track on, so a second call
    // hears the following block and not the same one.
    static float renderPeak (MidiTrack& track)
    {
        juce::AudioBuffer<float> out (2, 64);
        out.clear();
        track.render (juce::AudioSourceChannelInfo (out));
        return out.getMagnitude (0, 64);
    }

    /** Plays the track from its position in blocks and lists the MIDI it emits. */
    static std::vector<Event> collectEvents (MidiTrack& track, int blockSize, int numBlocks)
    {
        std::vector<Event> events;
        juce::MidiBuffer midi;

        for (int b = 0; b < numBlocks; ++b)
        {
            // Read before renderMidi, which moves the position to the start of the next block.
            const auto start = track.getPosition();
            midi.clear();
            track.renderMidi (midi, blockSize);

            for (const auto m : midi)
            {
                const auto msg = m.getMessage();
                events.push_back ({ start, m.samplePosition, msg.isNoteOn(), msg.getNoteNumber(), msg.getVelocity() });
            }
        }

        return events;
    }
};
} // namespace

// Sample accuracy through the whole chain: notes to MIDI to the sampler's output.
TEST_F (MidiTrackTest, ANoteStartsOnItsNearestSampleForEveryBlockSizeAndRate)
{
    // Sizes of one sample, odd sizes and powers of two put the note at the start, in the middle
    // and at the end of a block.
    const int blockSizes[] = { 1, 2, 17, 64, 441, 512, 1000, 2048, 4096 };
    const double rates[] = { 44100.0, 48000.0, 96000.0 };
    // 0.7f lies just below 0.7 s, and 0.50001f falls between two samples at every rate.
    const float times[] = { 0.0f, 0.7f, 0.50001f, 0.0116099771f, 0.25f + 0.5f / 44100.0f };

    for (const auto rate : rates)
        for (const auto blockSize : blockSizes)
            for (const auto t : times)
            {
                SCOPED_TRACE (juce::String (rate) + " Hz, block " + juce::String (blockSize) + ", t " + juce::String (t, 9));
                MidiTrack track;
                track.setSynth (constantSynth (true));
                track.prepare (blockSize, rate);
                track.setNotes (makeNotes ({ { t, t + 0.1f, 60, 1.0f } }), 0.0);
                track.seek (0.0);
                track.setPlayState (MidiTrack::statePlaying);

                // At 44.1 kHz 0.7f gives about 30869.9995, which rounds to 30870 where truncation
                // would give 30869. 0.0116099771f gives about 512, the very edge of a block for
                // the sizes 1, 2, 64 and 512.
                const auto expected = (int) std::llround ((double) t * rate);
                const auto total = expected + 3 * blockSize + 8;
                // The loop renders whole blocks, and the last one may start just below total. The
                // extra blockSize gives its tail room.
                juce::AudioBuffer<float> all (2, total + blockSize);
                all.clear();
                juce::AudioBuffer<float> block (2, blockSize);

                for (int done = 0; done < total; done += blockSize)
                {
                    block.clear();
                    track.render (juce::AudioSourceChannelInfo (block));
                    for (int ch = 0; ch < 2; ++ch)
                        all.copyFrom (ch, done, block, ch, 0, blockSize);
                }

                EXPECT_EQ (zantic::test::firstSoundingSample (all), expected);
                // The first sample already has full level: 0.5 times the centre pan gain of
                // 0.7071, about 0.3536. A fade-in would fail here.
                EXPECT_NEAR (all.getSample (0, expected), 0.5f * 0.70710678f, 1.0e-4f);
            }
}

TEST_F (MidiTrackTest, EventsComeInTheBlockOfTheirSampleAtTheirOffset)
{
    MidiTrack track;
    track.prepare (512, 44100.0);
    // The second note on 40 starts exactly where the first one ends, to pin down the order of an
    // off and an on that share a sample.
    track.setNotes (makeNotes ({ { 1.0f, 1.1f, 38, 1.0f }, { 2.0f, 2.5f, 40, 0.004f },
                                 { 2.5f, 3.0f, 40, 0.5f } }), 0.0);
    track.seek (0.0);
    track.setPlayState (MidiTrack::statePlaying);

    const auto events = collectEvents (track, 512, 300);
    ASSERT_EQ (events.size(), 6u);

    struct Expected { int64_t blockStart; int offset; bool on; int note; int velocity; };
    // blockStart is the largest multiple of 512 not above the event's sample. 1.0 s is sample
    // 44100 = 86 * 512 + 68, hence 44032 and 68; 2.5 s is 110250 = 215 * 512 + 170. Velocities are
    // scaled by 127 and rounded, so 0.5 gives 63.5 and then 64.
    const Expected expected[] = {
        { 44032, 68, true, 38, 127 },    // 1.0 s
        { 48128, 382, false, 38, 127 },  // 1.1 s
        { 88064, 136, true, 40, 1 },     // velocity 0.004 rounds to 1
        { 110080, 170, false, 40, 1 },   // the off of the first note on 40 ...
        { 110080, 170, true, 40, 64 },   // ... before the on of the next, at the same offset
        { 132096, 204, false, 40, 64 },
    };

    for (size_t i = 0; i < events.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (events[i].blockStart, expected[i].blockStart);
        EXPECT_EQ (events[i].offset, expected[i].offset);
        EXPECT_EQ (events[i].on, expected[i].on);
        EXPECT_EQ (events[i].note, expected[i].note);
        EXPECT_EQ (events[i].velocity, expected[i].velocity);
    }
}

// A velocity under 0.5/127 rounded to a note-on of velocity 0, which the synthesiser takes for a
// note-off: the note was drawn but never heard.
TEST_F (MidiTrackTest, AQuietNoteIsStruckWithTheLowestAudibleVelocity)
{
    struct Case { float velocity; int midiVelocity; };
    // 0.002 * 127 is 0.254 and would round to 0, so it is raised to 1. 0.004 * 127 is 0.508 and
    // reaches 1 by rounding alone.
    const Case cases[] = { { 0.0f, 1 }, { 0.002f, 1 }, { 0.004f, 1 }, { 0.5f, 64 }, { 1.0f, 127 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.velocity);
        MidiTrack track;
        track.setSynth (constantSynth (true));
        track.prepare (64, 44100.0);
        track.setNotes (makeNotes ({ { 0.0f, 0.5f, 60, c.velocity } }), 0.0);
        track.seek (0.0);
        track.setPlayState (MidiTrack::statePlaying);

        juce::MidiBuffer midi;
        track.renderMidi (midi, 64);
        // The note ends at sample 22050, far beyond these 64 samples, so its note-on is the only
        // event.
        ASSERT_EQ (midi.getNumEvents(), 1);
        EXPECT_TRUE ((*midi.begin()).getMessage().isNoteOn());
        EXPECT_EQ ((*midi.begin()).getMessage().getVelocity(), c.midiVelocity);

        // renderMidi has moved past the note's start; going back lets render strike it again, this
        // time through the synth.
        track.seek (0.0);
        EXPECT_GT (renderPeak (track), 0.0f);
    }
}

// An event on the sample where a block ends belongs to the next block: otherwise it would sound
// one sample early, and with one-sample blocks every note would.
TEST_F (MidiTrackTest, AnEventOnTheBlockEndComesAtTheStartOfTheNextBlock)
{
    MidiTrack track;
    // At 1000 Hz a sample lasts one millisecond, so 0.1 s is sample 100, the first one after the
    // block 0 to 99. The note's end at 200 falls on the next boundary in the same way.
    track.prepare (100, 1000.0);
    track.setNotes (makeNotes ({ { 0.1f, 0.2f, 50, 1.0f } }), 0.0);
    track.seek (0.0);
    track.setPlayState (MidiTrack::statePlaying);

    const auto events = collectEvents (track, 100, 3);
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].blockStart, 100);
    EXPECT_EQ (events[0].offset, 0);
    EXPECT_EQ (events[1].blockStart, 200);
    EXPECT_EQ (events[1].offset, 0);
}

TEST_F (MidiTrackTest, TimeOffsetMovesSourceTimesOntoTheSong)
{
    MidiTrack track;
    track.prepare (100, 1000.0);
    track.setNotes (makeNotes ({ { 0.1f, 0.2f, 50, 1.0f } }), 2.0);   // plays at song 2.1 s
    track.seek (2.05);
    track.setPlayState (MidiTrack::statePlaying);

    // The blocks cover samples 2050 to 2149 and 2150 to 2249, so the on at 2100 and the off at
    // 2200 both lie at offset 50.
    const auto events = collectEvents (track, 100, 2);
    ASSERT_EQ (events.size(), 2u);
    EXPECT_TRUE (events[0].on);
    EXPECT_EQ (events[0].blockStart + events[0].offset, 2100);
    EXPECT_EQ (events[1].blockStart + events[1].offset, 2200);
}

TEST_F (MidiTrackTest, EditsDuringPlaybackTakeEffectAtTheNextBlock)
{
    // The stamp comes from the millisecond counter, which wraps after 49.7 days of uptime: an edit
    // just after the wrap carries a smaller stamp than the one the track last saw.
    for (const auto stampBefore : { 0u, 0xfffffff0u })
    {
        SCOPED_TRACE (stampBefore);
        MidiTrack track;
        track.prepare (100, 1000.0);
        auto notes = makeNotes ({ { 0.5f, 0.6f, 50, 1.0f } });
        // Set after the list is built and before the track first sees it, so this is the stamp the
        // later edit is compared with. With 0xfffffff0 the new stamp is normally smaller, so a
        // test for "greater than" would miss the edit.
        notes->changeStamp = stampBefore;
        track.setNotes (notes, 0.0);
        track.seek (0.0);
        track.setPlayState (MidiTrack::statePlaying);
        // Brings the position to 200, with the list already in use and its only note still ahead.
        EXPECT_TRUE (collectEvents (track, 100, 2).empty());

        // One note ahead of the position and one already passed, which must stay unplayed.
        juce::Thread::sleep (2);   // the change stamp counts milliseconds
        for (const auto& [start, end, pitch] : { std::tuple (0.25f, 0.3f, 51), std::tuple (0.05f, 0.1f, 52) })
        {
            auto added = std::make_unique<NoteEvent>();
            added->startTime = start;
            added->endTime = end;
            added->note = pitch;
            added->velocity = 1.0f;
            // The track is not told of the edit: it shares the list and has to notice the change
            // itself.
            notes->Insert (std::move (added));
        }

        const auto events = collectEvents (track, 100, 5);
        // The five blocks cover samples 200 to 699: note 51 on at 250 and off at 300, note 50 on
        // at 500 and off at 600. Note 52, due at 50, would add to the count.
        ASSERT_EQ (events.size(), 4u);
        EXPECT_EQ (events[0].note, 51);
        EXPECT_EQ (events[0].blockStart + events[0].offset, 250);
        EXPECT_EQ (events[2].note, 50);
    }
}

TEST_F (MidiTrackTest, ABusyNoteListCostsOneBlockOfEventsWhichComeLateNotNever)
{
    MidiTrack track;
    track.prepare (100, 1000.0);
    auto notes = makeNotes ({ { 0.15f, 0.16f, 50, 1.0f } });
    track.setNotes (notes, 0.0);
    track.seek (0.0);
    track.setPlayState (MidiTrack::statePlaying);
    collectEvents (track, 100, 1);

    // The lock is held by the thread that renders, so the track has to give up on the list for
    // this block; if it waited, the test would hang.
    ASSERT_TRUE (notes->tryLock());
    EXPECT_TRUE (collectEvents (track, 100, 1).empty());
    // Time goes on without the notes. If the position stayed at 100, the track would fall behind
    // the song.
    EXPECT_EQ (track.getPosition(), 200);
    notes->unlock();

    // The note was due from 150 to 160, inside the skipped block. Both of its events come in this
    // block, which starts at 200, beginning at offset 0.
    const auto events = collectEvents (track, 100, 1);
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].offset, 0);
    EXPECT_TRUE (events[1].on);
}

TEST_F (MidiTrackTest, PanAndVolumeShapeTheOutput)
{
    // left and right are the expected gains with pan and volume combined. Pan 1 at volume 0.5
    // gives 0.5 on the right, so the sample value 0.5 comes out there as 0.25.
    struct Case { float pan; float volume; int channels; float left; float right; };
    const Case cases[] = {
        { 0.0f, 1.0f, 2, 0.70710678f, 0.70710678f },
        { -1.0f, 1.0f, 2, 1.0f, 0.0f },
        { 1.0f, 0.5f, 2, 0.0f, 0.5f },
        { -1.0f, 0.5f, 1, 0.5f, 0.0f },   // a mono output gets the volume alone
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.pan) + " / " + juce::String (c.channels));
        MidiTrack track;
        track.setSynth (constantSynth (true));
        track.prepare (64, 44100.0);
        track.setPan (c.pan);
        track.volume = c.volume;
        track.setNotes (makeNotes ({ { 0.0f, 0.5f, 60, 1.0f } }), 0.0);
        track.seek (0.0);
        track.setPlayState (MidiTrack::statePlaying);

        juce::AudioBuffer<float> out (c.channels, 64);
        out.clear();
        track.render (juce::AudioSourceChannelInfo (out));
        EXPECT_NEAR (out.getSample (0, 10), 0.5f * c.left, 1.0e-5f);
        // A mono buffer has no channel 1 to read.
        if (c.channels > 1)
        {
            EXPECT_NEAR (out.getSample (1, 10), 0.5f * c.right, 1.0e-5f);
        }
    }
}

TEST_F (MidiTrackTest, StoppingCutsSoundingNotesAtOnce)
{
    MidiTrack track;
    playOneNote (track);
    ASSERT_GT (renderPeak (track), 0.1f);

    track.setPlayState (MidiTrack::stateStopped);
    // The note lasts 0.5 s and only 64 samples of it have been played, so the silence can come
    // only from the stop. Exact zero also rules out a release tail.
    EXPECT_EQ (renderPeak (track), 0.0f);
}

TEST_F (MidiTrackTest, BlocksLargerThanPreparedRenderInPiecesWithoutLosingTiming)
{
    MidiTrack track;
    track.setSynth (constantSynth (false));
    track.prepare (64, 1000.0);
    // The note edges at 100, 200, 300 and 350 are not multiples of 64, so an event moved to the
    // edge of a 64-sample piece would show up in the output.
    track.setNotes (makeNotes ({ { 0.1f, 0.2f, 60, 1.0f }, { 0.3f, 0.35f, 62, 1.0f } }), 0.0);
    track.seek (0.0);
    track.setPlayState (MidiTrack::statePlaying);

    juce::AudioBuffer<float> out (2, 500);
    out.clear();
    track.render (juce::AudioSourceChannelInfo (out));

    for (int i = 0; i < 500; ++i)
    {
        // The start sample sounds and the end sample does not: the first note covers 100 to 199.
        const auto sounding = (i >= 100 && i < 200) || (i >= 300 && i < 350);
        ASSERT_NEAR (out.getSample (0, i), sounding ? 0.5f * 0.70710678f : 0.0f, 1.0e-4f) << i;
    }
}

TEST_F (MidiTrackTest, ABlockBeforePrepareIsSilentAndReturns)
{
    MidiTrack track;
    // Everything but prepare has been done, so the track is playing with a note due. Besides being
    // silent, render has to come back, which a loop stepping by a block size of zero would not do.
    playOneNote (track, false);
    EXPECT_EQ (renderPeak (track), 0.0f);
}

TEST_F (MidiTrackTest, NotesReplacedDuringPlaybackAreNeverLeftLocked)
{
    // Playback read the list outside the track's lock: a list swapped in between its lock and
    // unlock stayed locked for ever (and the one swapped out could be freed while in use).
    MidiTrack track;
    track.prepare (64, 44100.0);
    track.setPlayState (MidiTrack::statePlaying);

    std::vector<std::shared_ptr<NoteEventList>> lists;   // all held here, so none is freed early
    // Lists with a note and empty lists alternate, so consecutive swaps change the content as well
    // as the pointer.
    for (int i = 0; i < 2000; ++i)
        lists.push_back (i % 2 == 0 ? makeNotes ({ { 0.0f, 0.001f, 60, 1.0f } }) : std::make_shared<NoteEventList>());

    std::atomic<bool> keepPlaying { true };
    // Lets the swapping loop below see how far playback has got. It makes at least 500 * 2000, or
    // one million, swaps and goes on until 200000 blocks have been rendered.
    std::atomic<int> blocks { 0 };
    std::thread audioThread ([&]
    {
        juce::MidiBuffer midi;
        midi.ensureSize (4096);

        while (keepPlaying.load())
        {
            midi.clear();
            track.renderMidi (midi, 64);
            ++blocks;
        }
    });

    // Swapping goes on until playback has run beside it for a while, however the threads are scheduled.
    for (int round = 0; round < 500 || blocks.load() < 200000; ++round)
        for (auto& list : lists)
            track.setNotes (list, 0.0);

    keepPlaying = false;
    // With the audio thread finished, nothing else can be holding a lock, so a tryLock that fails
    // below means a lock was left behind.
    audioThread.join();

    int leftLocked = 0;
    for (auto& list : lists)
    {
        if (list->tryLock())
            list->unlock();
        else
            ++leftLocked;
    }

    EXPECT_EQ (leftLocked, 0);
}

// Regression: a damaged note time or time offset (not finite, or huge) overflowed the sample
// arithmetic after a seek, and on this machine such a note came out at once.
TEST_F (MidiTrackTest, NoteTimesAndOffsetsThatAreNotFiniteOrHugeNeverSoundAndNeverOverflow)
{
    const auto inf = std::numeric_limits<float>::infinity();
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    // 2.1e14 s at 44.1 kHz is about 9.26e18 samples, just above the int64_t limit of about
    // 9.22e18. It is finite and looks harmless as a float or double, but does not fit as a sample
    // number.
    const float badTimes[] = { nan, inf, -inf, 3.0e38f, -3.0e38f, 2.1e14f, -2.1e14f };
    const double offsets[] = { 0.0, (double) nan, (double) inf, (double) -inf, 1.0e300, -1.0e300, 2.1e14, -2.1e14 };

    for (const auto badTime : badTimes)
    {
        for (const auto offset : offsets)
        {
            SCOPED_TRACE (juce::String (badTime) + " s with an offset of " + juce::String (offset) + " s");
            MidiTrack track;
            track.prepare (64, 44100.0);
            // Note 40 carries the bad time and note 36 is sound. Their pitches tell them apart in
            // the events, which shows that one damaged note does not silence its neighbour.
            track.setNotes (makeNotes ({ { badTime, badTime + 0.1f, 40, 1.0f }, { 0.01f, 0.02f, 36, 1.0f } }), offset);
            track.seek (0.0);
            track.setPlayState (MidiTrack::statePlaying);

            const auto events = collectEvents (track, 64, 20);
            // The position moves on by whole blocks whatever the notes hold.
            EXPECT_EQ (track.getPosition(), 20 * 64);

            for (const auto& e : events)
                EXPECT_EQ (e.note, 36) << "at " << e.blockStart + e.offset;

            // NaN compares unequal to 0.0 as well, so it takes this branch with the other bad
            // offsets. The offset applies to the whole list and puts note 36 out of reach too.
            if (offset != 0.0)
            {
                EXPECT_TRUE (events.empty()) << "every note is out of reach";
            }
            else if (! std::isnan (badTime))
            {
                // A NaN start has no place in a sorted order, so the exact check on note 36 is
                // made only for the other times. 0.01 s is sample 441 and 0.02 s is 882, both
                // within the 1280 samples played.
                ASSERT_EQ (events.size(), 2u);
                EXPECT_EQ (events[0].blockStart + events[0].offset, 441);
                EXPECT_EQ (events[1].blockStart + events[1].offset, 882);
            }
        }
    }
}

TEST_F (MidiTrackTest, ASeekToATimeThatIsNotFiniteOrHugeKeepsThePosition)
{
    MidiTrack track;
    track.prepare (64, 44100.0);
    track.setNotes (makeNotes ({ { 0.01f, 0.02f, 36, 1.0f } }), 0.0);
    // Gives a position other than zero, so that a rejected seek can be told from one that falls
    // back to the start.
    track.seek (1.0);

    for (const auto t : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -1.0e300, 2.1e14 })
    {
        SCOPED_TRACE (t);
        track.seek (t);
        EXPECT_EQ (track.getPosition(), 44100);
    }

    track.requestSeek (std::numeric_limits<int64_t>::max());
    // Read back instead of assumed: the track must hold a position low enough that far + 64 still
    // fits in int64_t.
    const auto far = track.getPosition();
    juce::MidiBuffer midi;
    track.setPlayState (MidiTrack::statePlaying);
    track.renderMidi (midi, 64);
    EXPECT_EQ (track.getPosition(), far + 64) << "a block added to the farthest position does not wrap";
    // The only note lies at 0.01 s, long passed at this position.
    EXPECT_TRUE (midi.isEmpty());
}
