/*
 * Checks how a ZanticMidiRenderer turns group and region events into player tracks, sound and mix
 * settings. The fixture supplies a model that holds one region's results, a player prepared for
 * 512 samples at 44100 Hz, and a filter that accepts the group "drums" and refuses other names.
 * The tests send the renderer change events by hand, then look at the player's tracks or render
 * into a buffer. A region has to be placed before its track can be looked up, restarted or heard,
 * while the host audio mix works without one.
 */
#include "playback/ZanticMidiRenderer.h"

#include "model/Identifiers.h"

#include <gtest/gtest.h>

namespace
{
// Builds a result with a single full-velocity note from 0 to 2 s, long enough to be still sounding
// in the second 512-sample block, where the jump test listens.
std::shared_ptr<AAudioToPitch::OutputResults> results (bool drums, int note, double songStart = 0.0)
{
    auto r = std::make_shared<AAudioToPitch::OutputResults>();
    r->isDrums = drums;
    r->songStart = songStart;
    r->notes = std::make_shared<NoteEventList>();
    auto n = std::make_unique<NoteEvent>();
    n->startTime = 0.0f;
    n->endTime = 2.0f;
    n->note = note;
    n->velocity = 1.0f;
    r->notes->notes.push_back (std::move (n));
    r->notes->Sort();
    return r;
}

struct ZanticMidiRendererTest  : ::testing::Test
{
    ZanticMidiRendererTest()
    {
        formats.registerBasicFormats();
        model.AddGroup ("drums", "Drums", juce::Colours::red);
        model.AddGroup ("other", "Other", juce::Colours::blue);
        model.RegistryPutResults ({ "r1", "drums" }, results (true, 38));
        renderer.getPlayer().prepareToPlay (512, 44100.0);
    }

    // The order of these members matters: the factory takes the address of the formats, and the
    // renderer takes those of the model and the factory, so the renderer is built last and
    // destroyed first.
    juce::AudioFormatManager formats;
    SynthFactory factory { &formats };
    PitchModel model { juce::ValueTree ("PitchViewer") };
    ZanticMidiRenderer renderer { &model, &factory, [] (const juce::String& t) { return t == "drums"; } };
};
} // namespace

TEST_F (ZanticMidiRendererTest, OnlyAcceptedTracksGetRegionTracks)
{
    renderer.regionPlaced ("other", "r1", 0.0, 1.0);
    EXPECT_TRUE (renderer.getPlayer().getTracks().empty());

    renderer.regionPlaced ("drums", "r1", 0.0, 1.0);
    EXPECT_TRUE (renderer.getPlayer().isTrackActive ("drums|r1"));
    EXPECT_TRUE (renderer.isDrumTrack ("drums|r1"));

    renderer.resultsChanged ("nobody|r9", true, true);   // not held: nothing happens
    EXPECT_EQ (renderer.getPlayer().getTracks().size(), 1u);

    // The group is part of the key, so removing "r1" from "other" must leave "drums|r1" alone.
    renderer.regionRemoved ("other", "r1");
    EXPECT_EQ (renderer.getPlayer().getTracks().size(), 1u);
    renderer.groupRemoved ("drums");
    EXPECT_TRUE (renderer.getPlayer().getTracks().empty());
    EXPECT_FALSE (renderer.isDrumTrack ("drums|r1"));
}

TEST_F (ZanticMidiRendererTest, ARegionThatTurnsToPianoIsRebuiltKeepingItsMix)
{
    renderer.regionPlaced ("drums", "r1", 0.0, 1.0);
    renderer.midiVolChanged ("drums", 0.5f);
    renderer.midiPanChanged ("drums", -1.0f);
    const auto before = renderer.getPlayer().getTrack ("drums|r1");

    // Overwrites the stored results under the same key with a non-drum set. The renderer learns of
    // it through resultsChanged, which has to swap the drum synth for a pitched one and carry over
    // volume 0.5 and pan -1.
    model.RegistryPutResults ({ "r1", "drums" }, results (false, 66));
    renderer.resultsChanged ("drums|r1", true, true);

    const auto after = renderer.getPlayer().getTrack ("drums|r1");
    ASSERT_NE (after, nullptr);
    EXPECT_NE (after, before);
    EXPECT_FALSE (renderer.isDrumTrack ("drums|r1"));
    EXPECT_FALSE (after->getSynth()->isDrumMode());
    EXPECT_FLOAT_EQ (after->volume.load(), 0.5f);
    EXPECT_FLOAT_EQ (after->getPan(), -1.0f);
    EXPECT_TRUE (renderer.getPlayer().isTrackActive ("drums|r1"));

    // The same kind again restarts the same track.
    renderer.resultsChanged ("drums|r1", true, true);
    EXPECT_EQ (renderer.getPlayer().getTrack ("drums|r1"), after);
}

TEST_F (ZanticMidiRendererTest, HostJumpsOfMoreThanTwentySamplesCutSoundingNotes)
{
    model.RegistryPutResults ({ "r1", "drums" }, results (false, 66));
    renderer.regionPlaced ("drums", "r1", 0.0, 1.0);

    struct Case { int move; bool cut; };
    const Case cases[] = { { 20, false }, { 21, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.move);
        renderer.playMidiChanged ("drums", true);
        // Restarts the note and the position for each row, so that the second row doesn't inherit
        // the silence or the position the first one left.
        renderer.getPlayer().getTrack ("drums|r1")->playNotesFrom (model.GetResults ("drums|r1")->notes, 0.0, 0.0);
        renderer.getPlayer().setPosition (0);

        juce::AudioBuffer<float> out (2, 512);
        out.clear();
        renderer.renderNotes (out, 0.0);
        ASSERT_GT (out.getMagnitude (0, 512), 1.0e-3f);

        out.clear();
        // The first block ends at sample 512. A host at 532 is 20 samples off and the note plays
        // on; at 533 it is 21 off, which counts as a jump, and the note that began at 0 is not
        // struck again.
        renderer.renderNotes (out, (512.0 + c.move) / 44100.0);
        EXPECT_EQ (out.getMagnitude (0, 512) > 0.0f, ! c.cut);
    }

    renderer.playMidiChanged ("drums", false);
    juce::AudioBuffer<float> out (2, 512);
    out.clear();
    renderer.renderNotes (out, 0.0);
    EXPECT_EQ (out.getMagnitude (0, 512), 0.0f);
}

TEST_F (ZanticMidiRendererTest, HostAudioFollowsPlayAudioVolumeAndBalance)
{
    struct Case { bool hostPlaying; bool playAudio; float volume; float balance; float left; float right; };
    // The expected levels follow from inputs of 0.8 and 0.2, whose mean is 0.5. Balance 0.5 halves
    // the left to 0.4 and moves the right halfway to the mean, 0.35; balance -1 silences the right
    // and puts the full mean, 0.5, on the left.
    const Case cases[] = {
        { true, true, 1.0f, 0.0f, 0.8f, 0.2f },
        { false, true, 1.0f, 0.0f, 0.0f, 0.0f },
        { true, false, 1.0f, 0.0f, 0.0f, 0.0f },
        { true, true, 0.0f, 0.0f, 0.0f, 0.0f },
        { true, true, 0.5f, 0.0f, 0.4f, 0.1f },
        { true, true, 1.0f, 0.5f, 0.4f, 0.35f },
        { true, true, 1.0f, -1.0f, 0.5f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.volume) + " " + juce::String (c.balance));
        renderer.playAudioChanged ("drums", c.playAudio);
        renderer.audioPlayVolChanged ("drums", c.volume);
        renderer.audioPlayPanChanged ("drums", c.balance);
        renderer.audioPlayVolChanged ("other", 0.25f);   // another track's change is ignored

        juce::AudioBuffer<float> buffer (2, 16);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.8f, 16);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 0.2f, 16);
        renderer.applyRegionAudioMix (juce::AudioSourceChannelInfo (buffer), c.hostPlaying);
        EXPECT_NEAR (buffer.getSample (0, 7), c.left, 1.0e-6f);
        EXPECT_NEAR (buffer.getSample (1, 7), c.right, 1.0e-6f);
    }
}

TEST_F (ZanticMidiRendererTest, SyncTrackSettingsReadsTheGroup)
{
    // The group is filled in before the region is placed, because placing is the step that reads
    // these values.
    const auto group = model.FindGroup ("drums");
    model.SetGroupBool (group, IDs::PlayMidi, true);
    model.SetGroupBool (group, IDs::PlayAudio, true);
    model.SetGroupFloat (group, IDs::AudioPlayVol, 0.75f);
    model.SetGroupFloat (group, IDs::MidiVol, 0.25f);
    renderer.regionPlaced ("drums", "r1", 0.0, 1.0);   // syncs the track's settings

    EXPECT_TRUE (renderer.isPlayingMidi());
    EXPECT_TRUE (renderer.isPlayingAudio());
    EXPECT_FLOAT_EQ (renderer.getAudioVolume(), 0.75f);
    EXPECT_FLOAT_EQ (renderer.getPlayer().getTrack ("drums|r1")->volume.load(), 0.25f);
}
