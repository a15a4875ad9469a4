/*
 * Tests the sampler synthesiser from the choice and decoding of sample sets to the rendered audio.
 * Sets come either from the embedded drums and piano, built through SynthFactory, or from
 * generated files of one constant level, which let a test predict an output sample exactly. Most
 * rendering goes straight to the inner synthesiser with a MIDI buffer, and the last test goes
 * through the audio source interface instead. Decoded sounds are shared through a cache that
 * outlives a single synthesiser, so the sharing test needs a sample of its own.
 */
#include "playback/CtSynth.h"
#include "playback/HlndSamplerSound.h"
#include "playback/HlndSamplerVoice.h"
#include "playback/SynthFactory.h"

#include "TestSamples.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct CtSynthTest  : ::testing::Test
{
    CtSynthTest()   { formats.registerBasicFormats(); }

    juce::AudioFormatManager formats;

    /** Renders numSamples with the given events through the synthesiser directly. */
    static juce::AudioBuffer<float> render (CtSynth& synth, const juce::MidiBuffer& midi, int numSamples, int channels = 2)
    {
        // The synthesiser adds its voices to what the buffer holds, so it has to start from
        // silence. Voices keep their state between calls: a note left sounding by one render
        // continues in the next.
        juce::AudioBuffer<float> out (channels, numSamples);
        out.clear();
        synth.getSynthesiser().renderNextBlock (out, midi, 0, numSamples);
        return out;
    }

    // Returns the first sound that covers the note, or null if the set leaves that note without
    // one.
    static HlndSamplerSound* soundFor (CtSynth& synth, int note)
    {
        for (int i = 0; i < synth.getSynthesiser().getNumSounds(); ++i)
            if (auto* s = dynamic_cast<HlndSamplerSound*> (synth.getSynthesiser().getSound (i).get()))
                if (s->appliesToNote (note))
                    return s;
        return nullptr;
    }

    // Returns the first sounding voice, so it is unambiguous only while a single note plays.
    static HlndSamplerVoice* activeVoice (CtSynth& synth)
    {
        for (int i = 0; i < synth.getSynthesiser().getNumVoices(); ++i)
            if (auto* v = dynamic_cast<HlndSamplerVoice*> (synth.getSynthesiser().getVoice (i)); v->isVoiceActive())
                return v;
        return nullptr;
    }

    static int activeVoices (CtSynth& synth)
    {
        int n = 0;
        for (int i = 0; i < synth.getSynthesiser().getNumVoices(); ++i)
            n += synth.getSynthesiser().getVoice (i)->isVoiceActive() ? 1 : 0;
        return n;
    }
};
} // namespace

TEST_F (CtSynthTest, ChoosesTheDrumSetOnlyForDrumsInAnyCase)
{
    struct Case { const char* name; bool drums; };
    const Case cases[] = { { "drums", true }, { "DRUMS", true }, { "Drums", true }, { "", false },
                           { "piano", false }, { "vocals", false }, { "bass", false }, { "drum", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The addresses are compared, so the choice must return one of the two shared sets
        // themselves, not a copy.
        EXPECT_EQ (&chooseSampleSet (c.name), c.drums ? &drumSampleSet() : &pianoSampleSet());
    }
}

TEST_F (CtSynthTest, EmbeddedSetsDecodeEveryEntryOnItsNotes)
{
    SynthFactory factory (&formats);
    auto drums = factory.createSynth ("drums");
    auto piano = factory.createSynth ("piano");
    ASSERT_NE (drums, nullptr);
    ASSERT_EQ (drums->getSynthesiser().getNumSounds(), 9);
    ASSERT_EQ (piano->getSynthesiser().getNumSounds(), 4);
    EXPECT_TRUE (drums->isDrumMode());
    EXPECT_FALSE (piano->isDrumMode());

    // The two arrays run in parallel: drumNotes[i] belongs to drumNames[i].
    const int drumNotes[] = { 36, 38, 42, 46, 43, 47, 50, 49, 51 };
    const char* drumNames[] = { "kick", "snare", "c_hh", "o_hh", "ltom", "mtom", "htom", "crash", "ride" };

    for (int i = 0; i < 9; ++i)
    {
        SCOPED_TRACE (drumNames[i]);
        auto* s = soundFor (*drums, drumNotes[i]);
        ASSERT_NE (s, nullptr);
        EXPECT_EQ (s->getName(), drumNames[i]);
        EXPECT_EQ (s->getRootNote(), drumNotes[i]);
        // Fails only if the sound answers to the notes on both sides of its own.
        EXPECT_FALSE (s->appliesToNote (drumNotes[i] + 1) && s->appliesToNote (drumNotes[i] - 1));
        EXPECT_EQ (s->getSourceSampleRate(), 44100.0);
        ASSERT_NE (s->getAudioData(), nullptr);
        EXPECT_EQ (s->getAudioData()->getNumChannels(), 1);
        EXPECT_GT (s->getLength(), 1000);
        // At the rate checked above, 441000 samples are ten seconds.
        EXPECT_LE (s->getLength(), 441000);
        EXPECT_EQ (s->getAudioData()->getNumSamples(), s->getLength() + 4);
        EXPECT_GT (s->getAudioData()->getMagnitude (0, 0, s->getLength()), 0.01f);
    }

    struct PianoCase { int note; const char* name; };
    // The rows sit at both ends of each key range, 21 to 42, 43 to 54, 55 to 66 and 67 to 121, so
    // a boundary that moves by one note is caught.
    const PianoCase pianoCases[] = { { 21, "F#2" }, { 42, "F#2" }, { 43, "F#3" }, { 54, "F#3" }, { 55, "F#4" },
                                     { 66, "F#4" }, { 67, "F#5" }, { 121, "F#5" } };

    for (const auto& c : pianoCases)
    {
        SCOPED_TRACE (c.note);
        auto* s = soundFor (*piano, c.note);
        ASSERT_NE (s, nullptr);
        EXPECT_EQ (s->getName(), c.name);
        EXPECT_EQ (s->getAudioData()->getNumChannels(), 2);
        EXPECT_FLOAT_EQ (s->getEnvelopeParameters().release, 0.08f);
    }

    // Notes 20 and 122 lie just outside the outermost ranges.
    for (int note : { 0, 20, 122, 125, 127 })
        EXPECT_EQ (soundFor (*piano, note), nullptr) << note;
}

TEST_F (CtSynthTest, ReloadingKeepsSoundsAndAnotherSetReplacesThem)
{
    SynthFactory factory (&formats);
    auto synth = factory.createSynth ("drums");
    // Kept as a bare address to show below that loading the same set again leaves the very same
    // object in place.
    auto* kick = synth->getSynthesiser().getSound (0).get();

    synth->loadSampleSet ("drums", drumSampleSet());
    EXPECT_EQ (synth->getSynthesiser().getSound (0).get(), kick);
    EXPECT_TRUE (synth->isDrumMode());

    synth->loadSampleSet ("piano", pianoSampleSet());
    EXPECT_FALSE (synth->isDrumMode());
    EXPECT_EQ (synth->getSynthesiser().getNumSounds(), 4);
    EXPECT_EQ (dynamic_cast<HlndSamplerSound*> (synth->getSynthesiser().getSound (0).get())->getName(), "F#5");

    // The voices carry a drum flag of their own, which must follow the change of set or piano
    // notes would be played by voices still in drum mode.
    for (int i = 0; i < synth->getSynthesiser().getNumVoices(); ++i)
        EXPECT_FALSE (dynamic_cast<HlndSamplerVoice*> (synth->getSynthesiser().getVoice (i))->isDrumMode());
}

TEST_F (CtSynthTest, SynthesisersShareCachedSoundsUntilAPurgeAfterTheLastOneGoes)
{
    const auto& wav = zantic::test::constantWav (0.125f, 300, 44100.0, 1, 16);   // used by no other test
    const auto set = zantic::test::constantSampleSet (wav, 60);

    auto a = std::make_unique<CtSynth> (nullptr, &formats);
    auto b = std::make_unique<CtSynth> (nullptr, &formats);
    a->loadSampleSet ("mine", set);
    b->loadSampleSet ("mine", set);

    // This reference keeps the sound alive after both synthesisers are gone, so that its count can
    // still be read.
    HlndSamplerSound::Ptr held = dynamic_cast<HlndSamplerSound*> (a->getSynthesiser().getSound (0).get());
    ASSERT_NE (held, nullptr);
    EXPECT_EQ (held.get(), b->getSynthesiser().getSound (0).get());
    // The pointer returned here is a temporary that is released at the end of the statement, so it
    // does not add to the count checked later.
    EXPECT_EQ (getOrLoadSamplerSound (set[0], formats).get(), held.get());

    purgeSamplerSoundCache();   // both synthesisers still hold it
    EXPECT_TRUE (isSamplerSoundCached (set[0]));

    a.reset();
    b.reset();
    EXPECT_EQ (held->getReferenceCount(), 2);   // the cache and this test
    // A purge leaves a sound that is still held elsewhere, so the test has to let go of its own
    // reference first.
    held = nullptr;

    purgeSamplerSoundCache();
    EXPECT_FALSE (isSamplerSoundCached (set[0]));
}

TEST_F (CtSynthTest, UnreadableEntriesAreSkippedAndTheRestPlay)
{
    static const char junk[] = "this is not a sound file at all, just text that no format accepts";
    const auto& wav = zantic::test::constantWav (0.5f, 100, 44100.0, 1, 24);
    SampleSet set = zantic::test::constantSampleSet (wav, 60);
    // The unreadable entry goes in front of the good one, so a loader that gave up at its first
    // failure would end with no sounds.
    set.insert (set.begin(), { "junk", junk, (int32_t) sizeof (junk), 60, 60, 60, 0.0f, 0.0f });
    // Here the second field is a path and the size is 0, whereas the junk entry passes bytes in
    // memory with their size.
    set.push_back ({ "missing", "/nonexistent/folder/missing.wav", 0, 61, 61, 61, 0.0f, 0.0f });

    CtSynth synth (nullptr, &formats);
    // One entry out of three loads, and that is enough for the call to succeed.
    EXPECT_TRUE (synth.loadSampleSet ("mixed", set));
    EXPECT_EQ (synth.getSynthesiser().getNumSounds(), 1);
}

TEST_F (CtSynthTest, DrumHitsPlayToTheirEndUnlessCutWithoutTail)
{
    const auto& wav = zantic::test::constantWav (0.5f, 400, 44100.0, 1, 32);
    CtSynth synth (nullptr, &formats);
    synth.loadSampleSet ("drums", zantic::test::constantSampleSet (wav, 38));
    synth.prepareToPlay (512, 44100.0);

    juce::MidiBuffer midi;
    // Full velocity leaves the sample's level of 0.5 unchanged, so the output can be compared with
    // it directly.
    midi.addEvent (juce::MidiMessage::noteOn (10, 38, (juce::uint8) 127), 0);
    midi.addEvent (juce::MidiMessage::noteOff (10, 38), 10);
    // 600 frames go past the end of the 400-frame sample, so both its last frame, 399, and the
    // silence after it are visible.
    const auto out = render (synth, midi, 600);

    EXPECT_NEAR (out.getSample (0, 100), 0.5f, 1.0e-4f);   // the note-off at 10 is ignored
    EXPECT_NEAR (out.getSample (1, 399), 0.5f, 1.0e-4f);
    EXPECT_EQ (out.getSample (0, 401), 0.0f);               // ends with the sample
    EXPECT_EQ (activeVoices (synth), 0);

    // Two hits of one drum overlap; an all-notes-off without tail cuts both at once.
    juce::MidiBuffer hits;
    hits.addEvent (juce::MidiMessage::noteOn (10, 38, (juce::uint8) 127), 0);
    // The second hit starts while the first still has 350 frames to play. At frame 60 both sound,
    // giving 0.5 + 0.5 = 1.0, so a repeated hit does not cut the one before it.
    hits.addEvent (juce::MidiMessage::noteOn (10, 38, (juce::uint8) 127), 50);
    const auto twice = render (synth, hits, 100);
    EXPECT_NEAR (twice.getSample (0, 60), 1.0f, 1.0e-4f);
    EXPECT_EQ (activeVoices (synth), 2);

    // Channel 0 addresses all channels, and false asks for no tail. Unlike the note-off above,
    // this does stop a drum voice.
    synth.getSynthesiser().allNotesOff (0, false);
    EXPECT_EQ (activeVoices (synth), 0);
    const auto after = render (synth, {}, 100);
    EXPECT_EQ (after.getMagnitude (0, 100), 0.0f);
}

TEST_F (CtSynthTest, PianoGainPitchAndRelease)
{
    SynthFactory factory (&formats);
    auto synth = factory.createSynth ("piano");
    synth->prepareToPlay (512, 44100.0);

    // Velocity 0.5 plays at a quarter of the level of velocity 1.
    juce::MidiBuffer loud, soft;
    loud.addEvent (juce::MidiMessage::noteOn (1, 66, 1.0f), 0);
    const auto a = render (*synth, loud, 2000);
    // Without this cut the loud note would still sound in the next render and raise the level
    // measured for the soft one.
    synth->getSynthesiser().allNotesOff (0, false);
    soft.addEvent (juce::MidiMessage::noteOn (1, 66, 0.5f), 0);
    const auto b = render (*synth, soft, 2000);
    synth->getSynthesiser().allNotesOff (0, false);
    // The message stores 0.5 as 64 of 127, about 0.504. Gain follows the square, so the expected
    // factor is about 0.254 and not exactly 0.25.
    const auto velocity = 64.0f / 127.0f;   // 0.5 as a MIDI velocity
    EXPECT_NEAR (b.getMagnitude (0, 0, 2000), velocity * velocity * a.getMagnitude (0, 0, 2000), 1.0e-4f);

    struct Case { int note; int wheel; double ratio; };
    // The ratio is 2 to the power of semitones / 12. Note 67 uses the recording with root 78,
    // hence 67 - 78 = -11. The wheel rests at 8192 and moves one semitone per 4096 steps, so 0
    // gives -8192 / 4096 = -2.
    const Case cases[] = {
        { 66, 8192, 1.0 },                                           // F#4 at its recorded pitch
        { 67, 8192, std::pow (2.0, -11.0 / 12.0) },                  // F#5 eleven semitones down
        { 42, 8192, 1.0 },
        { 66, 16383, std::pow (2.0, (8191.0 / 4096.0) / 12.0) },     // just under two semitones up
        { 66, 0, std::pow (2.0, -2.0 / 12.0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.note) + " wheel " + juce::String (c.wheel));
        juce::MidiBuffer on;
        // Events at the same position keep the order in which they were added, so the note starts
        // with the wheel already in place. The wheel also keeps its position between cases, which
        // is why each one sets it.
        on.addEvent (juce::MidiMessage::pitchWheel (1, c.wheel), 0);
        on.addEvent (juce::MidiMessage::noteOn (1, c.note, 1.0f), 0);
        render (*synth, on, 16);
        auto* voice = activeVoice (*synth);
        ASSERT_NE (voice, nullptr);
        EXPECT_NEAR (voice->getPlaybackRatio(), c.ratio, 1.0e-5);
        synth->getSynthesiser().allNotesOff (0, false);
    }

    // Moving the wheel while a note plays bends it.
    juce::MidiBuffer on;
    // The last case left the wheel at its lowest position, so it is centred again before the bend.
    on.addEvent (juce::MidiMessage::pitchWheel (1, 8192), 0);
    on.addEvent (juce::MidiMessage::noteOn (1, 66, 1.0f), 0);
    render (*synth, on, 16);
    synth->getSynthesiser().handlePitchWheel (1, 16383);
    // Almost two semitones up gives a ratio of about 1.1224, just above this limit; an unbent note
    // would stay at 1.0.
    EXPECT_GT (activeVoice (*synth)->getPlaybackRatio(), 1.12f);
    synth->getSynthesiser().allNotesOff (0, false);

    juce::MidiBuffer high;
    // Note 125 is above the piano's highest range, which ends at 121, so no voice may start.
    high.addEvent (juce::MidiMessage::noteOn (1, 125, 1.0f), 0);
    EXPECT_EQ (render (*synth, high, 512).getMagnitude (0, 512), 0.0f);
    EXPECT_EQ (activeVoices (*synth), 0);
}

// The envelope counted at the sample's rate, so at 96 kHz the 0.08 s release lasted 0.037 s.
TEST_F (CtSynthTest, PianoNoteOffReleasesOverItsStatedTimeAtEveryHostRate)
{
    // One second of sound is far longer than the stretch rendered at each rate, so the silence at
    // the end can come only from the envelope and not from the sample running out.
    const auto& wav = zantic::test::constantWav (0.5f, 44100, 44100.0, 2, 16);

    for (const auto rate : { 22050.0, 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        CtSynth synth (nullptr, &formats);
        synth.loadSampleSet ("piano", zantic::test::constantSampleSet (wav, 60, 0.08f));
        synth.prepareToPlay (512, rate);

        // The release in output frames grows with the host rate: 0.08 s is 1764 frames at 22050 Hz
        // and 7680 at 96000 Hz.
        const auto release = (int) (0.08 * rate);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 1000);
        const auto out = render (synth, midi, 1000 + release + 1000);

        EXPECT_NEAR (out.getSample (0, 999), 0.5f, 1.0e-3f);
        // The release falls in a straight line, so half its time takes the level from 0.5 to 0.25.
        EXPECT_NEAR (out.getSample (0, 1000 + release / 2), 0.25f, 0.01f);   // half-way through 0.08 s
        // With a twentieth of the release left the note must still be audible. Together with the
        // next check this fixes the end from both sides.
        EXPECT_GT (out.getSample (0, 1000 + release - release / 20), 0.0f);
        EXPECT_EQ (out.getSample (0, 1000 + release + 10), 0.0f);
        EXPECT_EQ (activeVoices (synth), 0);
    }
}

TEST_F (CtSynthTest, MonoOutputGetsTheMeanOfBothSides)
{
    const auto& wav = zantic::test::constantWav (0.5f, 1000, 44100.0, 1, 16);
    CtSynth synth (nullptr, &formats);
    synth.loadSampleSet ("drums", zantic::test::constantSampleSet (wav, 40));
    synth.prepareToPlay (512, 44100.0);

    juce::MidiBuffer midi;
    // Starting at frame 3 also shows that a note begins exactly at its event: frame 2 is silent
    // and frame 3 already has the full level.
    midi.addEvent (juce::MidiMessage::noteOn (10, 40, 1.0f), 3);
    // With a single output channel the two sides, 0.5 each, must give their mean of 0.5; adding
    // them would give 1.0.
    const auto out = render (synth, midi, 64, 1);
    EXPECT_EQ (out.getSample (0, 2), 0.0f);
    EXPECT_NEAR (out.getSample (0, 3), 0.5f, 1.0e-4f);
}

TEST_F (CtSynthTest, AsAnAudioSourceItStaysSilentWhileItsLockIsHeld)
{
    const auto& wav = zantic::test::constantWav (0.5f, 1000, 44100.0, 1, 16);
    CtSynth synth (nullptr, &formats);
    synth.loadSampleSet ("drums", zantic::test::constantSampleSet (wav, 40));
    synth.prepareToPlay (256, 44100.0);
    // The note is started directly because getNextAudioBlock is given no MIDI events, and before
    // the other thread takes the lock.
    synth.getSynthesiser().noteOn (10, 40, 1.0f);

    juce::AudioBuffer<float> out (2, 256);
    out.clear();
    // A leftover value in the buffer shows that a block which cannot be rendered is cleared, not
    // left as it was.
    out.setSample (0, 0, 9.0f);
    std::atomic<bool> held { false }, release { false };
    // The lock has to be held by another thread, since a JUCE CriticalSection can be entered again
    // by the thread that owns it.
    std::thread other ([&]
    {
        const juce::ScopedLock sl (synth.getSynthesiser().getLock());
        // Set only once the lock is owned, so the main thread cannot ask for its block too early.
        held = true;
        while (! release) std::this_thread::yield();
    });

    while (! held) std::this_thread::yield();
    // This call must return without waiting for the lock. The other thread lets go only after
    // release is set below, so a blocking call would hang the test.
    synth.getNextAudioBlock (juce::AudioSourceChannelInfo (out));
    EXPECT_EQ (out.getMagnitude (0, 256), 0.0f);   // cleared, nothing rendered
    release = true;
    other.join();

    // With the lock free again the note started earlier is heard, so the silent block did not lose
    // it.
    synth.getNextAudioBlock (juce::AudioSourceChannelInfo (out));
    EXPECT_NEAR (out.getSample (0, 10), 0.5f, 1.0e-4f);
}
