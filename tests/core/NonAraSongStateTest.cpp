/*
 * Round-trips a NonAraGlobalState through writeNonAraSongState and readNonAraSongState, and feeds
 * the reader hand-built streams to see what it keeps and what it refuses. A Document bundles a
 * state with its renderer; a test fills one, writes it to a MemoryBlock and reads that into a
 * second one. The stream holds a version, the text "SongModel", the song model, the current
 * track's name, its clip count, a key and results for each clip, the track's settings and, from
 * version 8, the further tracks. Nothing marks where a value begins, so hand-built streams must
 * keep exactly this order. A clip key joins track and file name, as in "kit|Zantic_1.wav".
 */
#include "core/NonAraSongState.h"
#include "core/StoredAnalysisResults.h"
#include "playback/ZanticNonAraPlaybackRenderer.h"

#include "common/PluginStateFixtures.h"
#include "common/ScopedLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace NonAraSongState;

namespace
{
// One instance under test. The name of the current track travels separately from the state: write
// takes it as an argument, while read passes the renderer, whose getCurrentTrack then tells which
// track was restored.
struct Document
{
    Document()
    {
        zantic::test::silenceAnalysis (*state);
    }

    // Must stay declared before renderer. Members are built in this order and the renderer's
    // initialiser dereferences state; they are destroyed in reverse, so the synth factory, pitch
    // model and keyboard state outlive the renderer that was given them.
    std::unique_ptr<NonAraGlobalState> state = makeNonAraGlobalState();
    ZanticNonAraPlaybackRenderer renderer { &state->synthFactory, state->pitchModel, state->keyboardState };

    juce::MemoryBlock write (const juce::String& track)
    {
        juce::MemoryBlock block;
        {
            // The stream may allocate more than it has written and trims the block when it is
            // destroyed. The inner scope makes that happen before the return; otherwise spare
            // capacity would count in the tests that compare two saves byte for byte.
            juce::MemoryOutputStream out (block, false);
            EXPECT_TRUE (writeNonAraSongState (*state, out, track));
        }
        return block;
    }

    bool read (const juce::MemoryBlock& block)
    {
        // The stream reads the caller's memory without taking a copy, so the block has to live
        // until this call returns.
        juce::MemoryInputStream in (block, false);
        return readNonAraSongState (*state, in, &renderer);
    }

    /** A "kit" track and, after it, a "toms" track with a clip of its own and its notes. */
    void populateKitAndToms()
    {
        zantic::test::populate (*state, "kit");
        state->ensureTrack ("toms");
        // The clip starts at 9.0 and lasts 1.0, and the results below are made with the same start
        // and length. They are found later under the key "toms|Zantic_3.wav".
        state->addCapturedClip ("toms", "Zantic_3.wav", 9.0, 1.0);
        state->applyRestoredResults ("Zantic_3.wav", "toms", zantic::test::makeDrumResults (9.0, 1.0, 5), 1);
    }
};

// Compares with exact equality, floats included, because a stored number has to come back
// unchanged. The ASSERT lines guard the dereferences and the index into b, but a failing one
// leaves only this helper; the calling test carries on.
void expectSameNotes (const std::shared_ptr<NoteEventList>& a, const std::shared_ptr<NoteEventList>& b)
{
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    ASSERT_EQ (a->notes.size(), b->notes.size());

    for (size_t i = 0; i < a->notes.size(); ++i)
    {
        EXPECT_EQ (a->notes[i]->startTime, b->notes[i]->startTime);
        EXPECT_EQ (a->notes[i]->endTime, b->notes[i]->endTime);
        EXPECT_EQ (a->notes[i]->note, b->notes[i]->note);
        EXPECT_EQ (a->notes[i]->velocity, b->notes[i]->velocity);
        EXPECT_EQ (a->notes[i]->onsetProbability, b->notes[i]->onsetProbability);
    }
}
} // namespace

// The basic round trip. It compares the restored document part by part, so that a failure names
// what was lost, and finally compares the bytes of a second save.
TEST (NonAraSongState, ReadingBackWhatWasWrittenGivesEqualTracksClipsResultsAndSettings)
{
    Document saved;
    zantic::test::populate (*saved.state, "kit");
    const auto bytes = saved.write ("kit");

    Document restored;
    ASSERT_TRUE (restored.read (bytes));

    EXPECT_EQ (restored.renderer.getCurrentTrack(), "kit");
    EXPECT_EQ (restored.state->getClipKeys ("kit"), saved.state->getClipKeys ("kit"));

    for (const auto* name : { "Zantic_1.wav", "Zantic_2.wav" })
    {
        SCOPED_TRACE (name);
        const auto a = saved.state->findCapturedClip ("kit", name);
        const auto b = restored.state->findCapturedClip ("kit", name);
        ASSERT_NE (b, nullptr);
        EXPECT_EQ (a->start, b->start);
        EXPECT_EQ (a->end, b->end);
    }

    const auto original = saved.state->pitchModel.GetResults ("kit|Zantic_1.wav");
    const auto copy = restored.state->pitchModel.GetResults ("kit|Zantic_1.wav");
    ASSERT_NE (copy, nullptr);
    expectSameNotes (original->notes, copy->notes);
    expectSameNotes (original->hiddenNotes, copy->hiddenNotes);
    // at() throws for a key that is absent, so the presence of "onset" is asserted before its
    // columns are compared.
    ASSERT_NE (copy->activations.count ("onset"), 0u);
    EXPECT_EQ (copy->activations.at ("onset")->getNumColumns(), original->activations.at ("onset")->getNumColumns());
    EXPECT_EQ (copy->songStart, original->songStart);
    EXPECT_EQ (copy->songEnd, original->songEnd);
    EXPECT_EQ (restored.state->pitchModel.GetResults ("kit|Zantic_2.wav"), nullptr)
        << "a clip stored without results gets none";

    auto& a = saved.state->pitchModel;
    auto& b = restored.state->pitchModel;
    // The group index is looked up in each model by name, so the test does not depend on the two
    // models numbering their groups alike. A negative index means that there is no such group,
    // hence the check before the index is used.
    const auto ga = a.FindGroup ("kit"), gb = b.FindGroup ("kit");
    ASSERT_GE (gb, 0);

    for (const auto& id : { IDs::ShowSpectrogram, IDs::ShowNotes, IDs::ShowMidi, IDs::ShowPitchbends, IDs::PlayAudio, IDs::PlayMidi })
        EXPECT_EQ (a.GetGroupBool (ga, id), b.GetGroupBool (gb, id)) << id.toString();

    for (const auto& id : { IDs::NoteStart, IDs::MidiVol, IDs::MidiPan, IDs::AudioPlayVol, IDs::AudioPlayPan })
        EXPECT_EQ (a.GetGroupFloat (ga, id), b.GetGroupFloat (gb, id)) << id.toString();

    for (const auto& id : { IDs::Profile, IDs::PitchAlgoName })
        EXPECT_EQ (a.GetGroupString (ga, id), b.GetGroupString (gb, id)) << id.toString();

    auto* songA = dynamic_cast<SongModelNonAra*> (saved.state->songModel.get());
    auto* songB = dynamic_cast<SongModelNonAra*> (restored.state->songModel.get());
    ASSERT_NE (songB, nullptr);
    EXPECT_EQ (songB->GetSnapshots().size(), songA->GetSnapshots().size());
    EXPECT_EQ (songB->GetBars().size(), songA->GetBars().size());

    // Covers what the comparisons above do not name: a stored value that was lost or altered on
    // the way in would make the second save differ.
    EXPECT_EQ (restored.write ("kit"), bytes) << "a second save writes the same bytes";
}

TEST (NonAraSongState, WithoutTracksTheStateIsTheSongModelAndTwoEmptyParts)
{
    Document saved;
    // Creates the group and takes it away again, so "gone" is a name the caller can still pass to
    // write although the model has no group for it.
    saved.state->ensureTrack ("gone");
    saved.state->pitchModel.RemoveGroup ("gone");

    juce::MemoryBlock expected;
    {
        juce::MemoryOutputStream out (expected, false);
        out.writeInt (8);
        out.writeString ("SongModel");
        SongModelNonAra().WriteToStream (out);
        // With no current track the empty name stands alone, without a clip count or settings
        // after it. The zero that follows is the number of further tracks.
        out.writeString ({});
        out.writeInt (0);
    }

    EXPECT_EQ (saved.write ({}), expected);
    EXPECT_EQ (saved.write ("gone"), expected) << "a current track the user removed is not brought back";
}

TEST (NonAraSongState, TracksBesidesTheCurrentOneComeBackWithTheirOwnSettings)
{
    Document saved;
    saved.populateKitAndToms();
    auto& source = saved.state->pitchModel;
    // A pan of 0.5 differs from the -0.25 the fixture gives kit, so settings that were swapped
    // between the tracks, or taken from the current one for both, would show below.
    source.SetMidiPan (source.FindGroup ("toms"), 0.5f);
    source.SetNotesEdited (source.FindGroup ("toms"), true);
    saved.state->addCapturedClip ("loose", "Zantic_4.wav", 12.0, 0.5);   // a clip list without a group

    const auto bytes = saved.write ("kit");
    Document restored;
    ASSERT_TRUE (restored.read (bytes));
    auto& model = restored.state->pitchModel;

    EXPECT_EQ (restored.renderer.getCurrentTrack(), "kit");
    EXPECT_EQ (restored.state->getClipKeys ("kit").size(), 2u);
    ASSERT_EQ (restored.state->getClipKeys ("toms"), std::vector<juce::String> { "toms|Zantic_3.wav" });
    expectSameNotes (source.GetResults ("toms|Zantic_3.wav")->notes, model.GetResults ("toms|Zantic_3.wav")->notes);
    EXPECT_EQ (model.GetGroupFloat (model.FindGroup ("toms"), IDs::MidiPan), 0.5f);
    EXPECT_EQ (model.GetGroupFloat (model.FindGroup ("kit"), IDs::MidiPan), -0.25f);
    EXPECT_TRUE (model.GetNotesEdited (model.FindGroup ("toms")));
    EXPECT_EQ (restored.state->getClipKeys ("loose"), std::vector<juce::String> { "loose|Zantic_4.wav" });
    // A clip list and a group are separate things: "loose" was only given a clip, and the restore
    // must not create a group for it as a side effect.
    EXPECT_LT (model.FindGroup ("loose"), 0) << "a track that had no group gets none";
    EXPECT_EQ (restored.write ("kit"), bytes);

    // The part before the further tracks is laid out as version 7 was: its reader still finds the current track.
    auto asVersion7 = bytes;
    // writeInt stores the low byte first, so changing byte 0 turns version 8 into 7 and leaves the
    // rest as it is. The bytes of the further tracks then trail behind what a version 7 stream
    // holds, and the read still has to succeed.
    asVersion7[0] = 7;
    Document older;
    ASSERT_TRUE (older.read (asVersion7));
    EXPECT_EQ (older.state->getClipKeys ("kit").size(), 2u);
    EXPECT_TRUE (older.state->getClipKeys ("toms").empty());
}

// A clip name with a folder in it led the clip's analysis out of the capture folder; it was only
// cut where the file was opened.
TEST (NonAraSongState, AStoredClipWhoseNameIsNotAPlainFileNameIsRefused)
{
    // Covers parent folders, a subfolder, both kinds of separator, an absolute path, the two dot
    // names and an empty name. Each is put behind "kit|" below, so the last one gives the key
    // "kit|".
    const juce::String names[] = { "../escape.wav", "sub/take.wav", "..\\escape.wav", "/etc/passwd", "..", ".", "" };

    for (const auto& name : names)
    {
        SCOPED_TRACE (name.toStdString());
        juce::MemoryBlock bytes;
        {
            juce::MemoryOutputStream out (bytes, false);
            out.writeInt (8);
            out.writeString ("SongModel");
            SongModelNonAra().WriteToStream (out);
            out.writeString ("kit");
            // Two clips, with the refused one first. The reader has to consume the results of the
            // refused clip as well, or it would look for the key "kit|good.wav" at the wrong place
            // in the stream.
            out.writeInt (2);
            out.writeString ("kit|" + name);
            writeNoteResults (out, zantic::test::makeDrumResults (1.0, 1.0, 1));
            out.writeString ("kit|good.wav");
            writeNoteResults (out, zantic::test::makeDrumResults (3.0, 1.0, 2));
            writePitchGroupSettings (Document().state->pitchModel, out, "none");   // nothing: no such group
            Document withGroup;
            // Settings are written from a group, so a throwaway document with a fresh "kit"
            // supplies a full set of them. Without these the zero below, the count of further
            // tracks, would be read as part of the settings.
            withGroup.state->ensureTrack ("kit");
            writePitchGroupSettings (withGroup.state->pitchModel, out, "kit");
            out.writeInt (0);
        }

        Document restored;
        zantic::test::ScopedLogCapture log;
        // Refusing one clip does not fail the restore: read still returns true and the good clip
        // arrives. The log is the only sign of the one left out.
        EXPECT_TRUE (restored.read (bytes));
        EXPECT_EQ (restored.state->getClipKeys ("kit"), std::vector<juce::String> { "kit|good.wav" });
        EXPECT_EQ (restored.state->pitchModel.GetResults ("kit|" + name), nullptr);
        EXPECT_TRUE (log.getLines().joinIntoString ("\n").contains ("not a plain file name"));
    }
}

// A clip without analysis results still needs its position kept. The test walks the stream by
// hand, because after a full restore such a clip has no results in the model to look at.
TEST (NonAraSongState, AClipWaitingForItsAnalysisIsStoredWithItsPlaceOnTheSong)
{
    Document saved;
    saved.state->ensureTrack ("kit");
    saved.state->addCapturedClip ("kit", "late.wav", 3.0, 1.25);
    const auto bytes = saved.write ("kit");

    juce::MemoryInputStream in (bytes, false);
    in.readInt();
    in.readString();
    // Reads into a temporary only to move the stream past the song model. It is asserted because
    // the reads below make sense only from the right position.
    ASSERT_TRUE (SongModelNonAra().ReadFromStream (in));
    EXPECT_EQ (in.readString(), "kit");
    EXPECT_EQ (in.readInt(), 1);
    EXPECT_EQ (in.readString(), "kit|late.wav");
    const auto results = readNoteResults (in, 7);
    ASSERT_NE (results, nullptr);
    EXPECT_EQ (results->songStart, 3.0);
    // The end is the start plus the length given to addCapturedClip: 3.0 + 1.25 = 4.25.
    EXPECT_EQ (results->songEnd, 4.25);
    // Either form counts as no notes; the test does not fix which of the two the reader gives for
    // an empty list.
    EXPECT_TRUE (results->notes == nullptr || results->notes->notes.empty());
}

// In version 2 the stream ends after the clips. The reader must not expect settings there, and the
// track still gets its group, with the MIDI volume at its default of 1.0.
TEST (NonAraSongState, AVersion2StateIsReadWithoutTrackSettings)
{
    juce::MemoryBlock bytes;
    {
        juce::MemoryOutputStream out (bytes, false);
        out.writeInt (2);
        out.writeString ("SongModel");
        SongModelNonAra().WriteToStream (out);
        out.writeString ("old");
        out.writeInt (0);
    }

    Document restored;
    ASSERT_TRUE (restored.read (bytes));
    const auto group = restored.state->pitchModel.FindGroup ("old");
    ASSERT_GE (group, 0);
    EXPECT_EQ (restored.state->pitchModel.GetGroupFloat (group, IDs::MidiVol), 1.0f);
}

// Two outcomes are told apart here. Damage up to the end of the clip list makes read return false,
// whereas damaged settings leave it true and the track keeps its defaults, with no half-read
// values applied.
TEST (NonAraSongState, APartThatIsNotWholeIsNotApplied)
{
    Document saved;
    zantic::test::populate (*saved.state, "kit");
    const auto whole = saved.write ("kit");

    // Builds a version 7 stream with current track "kit" and no clips, and lets the caller write
    // the settings. The bytes are copied out of the stream while it is still alive, using the size
    // actually written.
    auto withSettings = [&] (std::function<void (juce::MemoryOutputStream&)> writeSettings)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeInt (7);
        out.writeString ("SongModel");
        SongModelNonAra().WriteToStream (out);
        out.writeString ("kit");
        out.writeInt (0);
        writeSettings (out);
        out.flush();
        return juce::MemoryBlock (out.getData(), out.getDataSize());
    };

    // Gives a writer for a full set of thirteen settings in stream order, where only the MIDI
    // volume varies. That makes the case with NaN and the case with 0.25 differ in a single value.
    auto settings = [] (float midiVol)
    {
        return [midiVol] (juce::MemoryOutputStream& out)
        {
            out.writeBool (false); out.writeBool (false); out.writeBool (true);
            out.writeString ("other"); out.writeString ("drums");
            out.writeFloat (0.4f);
            out.writeBool (false); out.writeBool (true); out.writeBool (false);
            out.writeFloat (midiVol); out.writeFloat (0.0f); out.writeFloat (1.0f); out.writeFloat (0.0f);
        };
    };

    // readsWhole is the expected return value of read, clipsRestored stands for both of the
    // fixture's clips or none, and midiVol is the volume expected if the track has a group
    // afterwards.
    struct Case { const char* what; juce::MemoryBlock bytes; bool readsWhole; bool clipsRestored; float midiVol; };
    // The last two rows are the controls: they show that the hand-written layout is one the reader
    // accepts, so the rows above fail for the damage they name. A volume of 1.0 means the default
    // was left alone, 0.25 comes from the hand-written settings and 0.5 from the fixture.
    const Case cases[] = {
        { "version 0",                 [] { juce::MemoryBlock b; juce::MemoryOutputStream o (b, false); o.writeInt (0); o.flush(); return juce::MemoryBlock (o.getData(), o.getDataSize()); }(), false, false, 1.0f },
        { "another block name",        [] { juce::MemoryBlock b; juce::MemoryOutputStream o (b, false); o.writeInt (7); o.writeString ("Song"); o.flush(); return juce::MemoryBlock (o.getData(), o.getDataSize()); }(), false, false, 1.0f },
        { "a song model that claims more than is there",
          [] { juce::MemoryBlock b; juce::MemoryOutputStream o (b, false); o.writeInt (7); o.writeString ("SongModel"); o.writeInt (2); o.writeInt (1 << 30); o.writeString ("kit"); o.flush(); return juce::MemoryBlock (o.getData(), o.getDataSize()); }(), false, false, 1.0f },
        { "a negative clip count",
          [] { juce::MemoryBlock b; juce::MemoryOutputStream o (b, false); o.writeInt (7); o.writeString ("SongModel"); SongModelNonAra().WriteToStream (o); o.writeString ("kit"); o.writeInt (-1); o.flush(); return juce::MemoryBlock (o.getData(), o.getDataSize()); }(), false, false, 1.0f },
        { "more clips than the stream holds",
          [] { juce::MemoryBlock b; juce::MemoryOutputStream o (b, false); o.writeInt (7); o.writeString ("SongModel"); SongModelNonAra().WriteToStream (o); o.writeString ("kit"); o.writeInt (1000000); o.writeString ("kit|a.wav"); o.flush(); return juce::MemoryBlock (o.getData(), o.getDataSize()); }(), false, false, 1.0f },
        { "settings that stop half-way", withSettings ([] (juce::MemoryOutputStream& o) { o.writeBool (true); o.writeBool (true); o.writeString ("other"); }), true, false, 1.0f },
        { "a volume that is not a number", withSettings (settings (std::numeric_limits<float>::quiet_NaN())), true, false, 1.0f },
        { "whole settings",            withSettings (settings (0.25f)), true, false, 0.25f },
        { "the whole saved state",     whole, true, true, 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Document restored;
        zantic::test::ScopedLogCapture log;
        EXPECT_EQ (restored.read (c.bytes), c.readsWhole);
        EXPECT_EQ (restored.state->getClipKeys ("kit").size(), c.clipsRestored ? 2u : 0u);

        const auto group = restored.state->pitchModel.FindGroup ("kit");
        // A refused stream may leave no group at all, so the volume is compared only where there
        // is one.
        if (group >= 0)
        {
            EXPECT_EQ (restored.state->pitchModel.GetGroupFloat (group, IDs::MidiVol), c.midiVol);
        }

        // Only streams for which read returns false are required to log here; the rows with
        // damaged settings make no claim about the log.
        if (! c.readsWhole)
        {
            EXPECT_FALSE (log.getLines().isEmpty()) << "the reason is logged";
        }
    }
}

TEST (NonAraSongState, TheThirteenTrackSettingsStandInTheirOrder)
{
    // One switch on at a time where the model allows it (a drums track never shows the note
    // layer), and numbers that all differ: a value written or read in the place of another one
    // shows.
    const juce::Identifier switches[] = { IDs::ShowSpectrogram, IDs::ShowNotes, IDs::ShowMidi,
                                          IDs::ShowPitchbends, IDs::PlayAudio, IDs::PlayMidi };
    // on follows the order of switches above, so on[2] is the MIDI layer and on[5] is MIDI
    // playback.
    struct Case { const char* what; bool on[6]; };
    const Case cases[] = {
        { "spectrogram shown", { true,  false, false, false, false, false } },
        { "MIDI layer shown",  { false, false, true,  false, false, false } },
        { "pitch bends shown", { false, false, false, true,  false, false } },
        { "audio played",      { false, false, false, false, true,  false } },
        { "MIDI played",       { false, false, true,  false, false, true  } },
        // Playing MIDI shows the MIDI layer, but the user may hide it again while it plays.
        { "MIDI played, layer hidden", { false, false, false, false, false, true } },
    };
    const juce::Identifier numbers[] = { IDs::NoteStart, IDs::MidiVol, IDs::MidiPan, IDs::AudioPlayVol, IDs::AudioPlayPan };
    const float values[] = { 0.35f, 0.5f, -0.25f, 1.5f, 0.75f };
    const auto profile = juce::String ("other");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // The expected bytes are laid out by hand, and not taken from the writer. A swap made in
        // both the writer and the reader would survive a round trip, but it fails here. The order
        // is three layer switches, profile, algorithm name, note start, three more switches and
        // four levels: 3 + 2 + 1 + 3 + 4 = 13.
        juce::MemoryOutputStream expected;
        expected.writeBool (c.on[0]);
        expected.writeBool (c.on[1]);
        expected.writeBool (c.on[2]);
        expected.writeString (profile);
        expected.writeString ("drums");
        expected.writeFloat (values[0]);
        expected.writeBool (c.on[3]);
        expected.writeBool (c.on[4]);
        expected.writeBool (c.on[5]);
        for (size_t i = 1; i < std::size (values); ++i)
            expected.writeFloat (values[i]);

        Document saved;
        saved.state->ensureTrack ("kit");
        auto& source = saved.state->pitchModel;
        const auto g = source.FindGroup ("kit");
        source.SetProfile (g, profile.toStdString());
        source.SetShowLayer (g, 0, c.on[0]);
        source.SetShowPitchbends (g, c.on[3]);
        source.SetPlayAudio (g, c.on[4]);
        source.SetPlayMidi (g, c.on[5]);
        // Must come after SetPlayMidi, which turns the MIDI layer on. Set earlier, the layer would
        // be visible again in the last case, where MIDI plays with its layer hidden.
        source.SetShowLayer (g, 2, c.on[2]);
        source.SetNoteStart (g, values[0], false);
        source.SetMidiVol (g, values[1]);
        source.SetMidiPan (g, values[2]);
        source.SetAudioPlayVol (g, values[3]);
        source.SetAudioPlayPan (g, values[4]);

        juce::MemoryOutputStream written;
        ASSERT_TRUE (writePitchGroupSettings (source, written, "kit"));
        EXPECT_EQ (written.getMemoryBlock(), expected.getMemoryBlock());

        Document restored;
        restored.state->ensureTrack ("kit");
        auto& model = restored.state->pitchModel;
        // Reads the hand-made bytes, not the ones just written, so the reader is tested
        // independently of the writer.
        juce::MemoryInputStream in (expected.getData(), expected.getDataSize(), false);
        ASSERT_TRUE (readPitchGroupSettings (model, in, "kit"));
        // The reader must consume exactly the settings. In a full stream the count of further
        // tracks comes directly after them, and one byte too many or too few would garble it.
        EXPECT_TRUE (in.isExhausted());

        const auto r = model.FindGroup ("kit");
        for (size_t i = 0; i < std::size (switches); ++i)
            EXPECT_EQ (model.GetGroupBool (r, switches[i]), c.on[i]) << switches[i].toString();
        for (size_t i = 0; i < std::size (numbers); ++i)
            EXPECT_EQ (model.GetGroupFloat (r, numbers[i]), values[i]) << numbers[i].toString();
        EXPECT_EQ (model.GetGroupString (r, IDs::Profile), profile);
        EXPECT_EQ (model.GetGroupString (r, IDs::PitchAlgoName), "drums");
    }

    juce::MemoryOutputStream nothing;
    Document empty;
    // The return value tells the caller that nothing was written. The empty output matters as
    // much, since a partial record would shift everything stored after it.
    EXPECT_FALSE (writePitchGroupSettings (empty.state->pitchModel, nothing, "missing"));
    EXPECT_EQ (nothing.getDataSize(), 0u) << "a track without a group writes nothing";
}

// Regression: JUCE builds a string from any bytes, and a character cut off by its end made the
// restore read and write past the state's buffer (in SplitResultKey, AddGroup's toLowerCase).
TEST (NonAraSongState, TextThatIsNotUtf8IsRefusedWhereItIsRead)
{
    // clipKey is null where the track name itself is the broken text; the stream then ends right
    // after that name.
    struct Case { const char* what; const char* track; const char* clipKey; };
    // The split literal in the row with \xC3 is needed: a hex escape takes in every hex digit that
    // follows, so the "c" of "c_1" would become part of the number. The surrogate row encodes
    // U+D800, and the last row U+110000, the first value past the limit.
    const Case cases[] = {
        { "a clip key with a lone continuation byte", "kit", "kit|Z\x80ntic_1.wav" },
        { "a track name ending in a lead byte",       "ki\xE2", nullptr },
        { "a clip key ending in a lead byte",         "kit", "kit|Zantic_1.wa\xF0" },
        { "a clip key with an overlong NUL",          "kit", "kit|Zantic_\xC0\x80.wav" },
        { "a clip key with a lead byte before ASCII", "kit", "kit|Zanti\xC3" "c_1.wav" },
        { "a clip key with a surrogate",              "kit", "kit|Zantic_\xED\xA0\x80.wav" },
        { "a track name past U+10FFFF",               "ki\xF4\x90\x80\x80", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::MemoryOutputStream out;
        out.writeInt (7);
        out.writeString ("SongModel");
        SongModelNonAra().WriteToStream (out);
        // Written as raw bytes with the terminating zero, so the malformed text reaches the stream
        // exactly as listed, without passing through a juce::String. strlen counts correctly even
        // for the overlong NUL, since neither C0 nor 80 is a zero byte.
        out.write (c.track, std::strlen (c.track) + 1);

        if (c.clipKey != nullptr)
        {
            out.writeInt (1);
            out.write (c.clipKey, std::strlen (c.clipKey) + 1);
            writeNoteResults (out, zantic::test::makeDrumResults (0.0, 2.0, 1));
        }

        Document restored;
        zantic::test::ScopedLogCapture log;
        // The return value is left unchecked on purpose of scope: what all cases share is the
        // state afterwards, with no clip, no results and no group under the shortened name "ki".
        restored.read (out.getMemoryBlock());

        EXPECT_TRUE (restored.state->getClipKeys ("kit").empty());
        EXPECT_EQ (restored.state->pitchModel.FindGroup (juce::String::fromUTF8 ("ki")), -1);
        EXPECT_EQ (restored.state->pitchModel.GetResults ("kit|Zantic_1.wav"), nullptr);

        if (c.clipKey != nullptr)
        {
            EXPECT_FALSE (log.getLines().isEmpty()) << "the reason is logged";
        }
    }
}

// Regression: restoring B into an instance holding A left A's tracks and clips beside B's.
TEST (NonAraSongState, ARestoreReplacesTheWholeDocument)
{
    Document b;
    zantic::test::populate (*b.state, "kitB");
    const auto bytes = b.write ("kitB");

    Document instance;
    zantic::test::populate (*instance.state, "kitA");
    ASSERT_EQ (instance.state->getClipKeys ("kitA").size(), 2u);

    ASSERT_TRUE (instance.read (bytes));

    auto& model = instance.state->pitchModel;
    EXPECT_TRUE (instance.state->getClipKeys ("kitA").empty());
    EXPECT_EQ (instance.state->getTracks().count ("kitA"), 0u);
    EXPECT_EQ (model.FindGroup ("kitA"), -1);
    EXPECT_EQ (model.GetResults ("kitA|Zantic_1.wav"), nullptr);

    EXPECT_EQ (instance.state->getClipKeys ("kitB"), b.state->getClipKeys ("kitB"));
    EXPECT_NE (model.GetResults ("kitB|Zantic_1.wav"), nullptr);
    // Counts the groups as well, which also catches a leftover under a name the lookups above do
    // not ask for.
    EXPECT_EQ (model.GetNumGroups(), 1);
}

// Regression: a current-track name that was not UTF-8 cleared the document and restored nothing
// of it, without a word, though every track, clip and note after the name was whole.
TEST (NonAraSongState, ACurrentTrackNameThatIsNotUtf8LosesOnlyTheChoiceOfTrack)
{
    Document saved;
    saved.populateKitAndToms();
    const auto whole = saved.write ("kit");

    // The name is the first "kit" that ends at a zero byte; clip keys go on with "|".
    const auto withCurrentName = [&whole] (const char* name, size_t length)
    {
        const std::string bytes (static_cast<const char*> (whole.getData()), whole.getSize());
        const auto at = bytes.find (std::string ("kit\0", 4));
        auto damaged = bytes.substr (0, at) + std::string (name, length) + bytes.substr (at + 3);
        return juce::MemoryBlock (damaged.data(), damaged.size());
    };

    struct Case { const char* what; juce::MemoryBlock bytes; };
    const Case cases[] = {
        { "an overlong NUL",            withCurrentName ("\xC0\x80", 2) },
        { "a lone continuation byte",   withCurrentName ("k\x80t", 3) },
        { "a surrogate",                withCurrentName ("\xED\xA0\x80", 3) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Document restored;
        // Gives the instance a document and a chosen track beforehand. An empty current track
        // after the restore then proves that the choice was cleared, not merely that it had never
        // been set.
        zantic::test::populate (*restored.state, "before");
        restored.renderer.setCurrentTrack ("before");

        zantic::test::ScopedLogCapture log;
        EXPECT_TRUE (restored.read (c.bytes));

        auto& model = restored.state->pitchModel;
        EXPECT_EQ (restored.renderer.getCurrentTrack(), juce::String()) << "no track is chosen";
        EXPECT_EQ (restored.state->getTracks().count ("before"), 0u) << "the state still replaces the document";
        // The track is back under "kit" although its stored name was unreadable; its clip keys
        // still carry the name in front of the "|".
        EXPECT_EQ (restored.state->getClipKeys ("kit"), saved.state->getClipKeys ("kit"));
        ASSERT_NE (model.GetResults ("kit|Zantic_1.wav"), nullptr);
        expectSameNotes (saved.state->pitchModel.GetResults ("kit|Zantic_1.wav")->notes, model.GetResults ("kit|Zantic_1.wav")->notes);
        EXPECT_EQ (model.GetGroupFloat (model.FindGroup ("kit"), IDs::MidiPan), -0.25f) << "the track's settings come with it";
        EXPECT_EQ (restored.state->getClipKeys ("toms"), std::vector<juce::String> { "toms|Zantic_3.wav" });
        EXPECT_NE (model.GetResults ("toms|Zantic_3.wav"), nullptr);

        // Exactly one line: the damaged name is reported once, and the intact parts after it add
        // no messages of their own.
        ASSERT_EQ (log.getLines().size(), 1) << log.getLines().joinIntoString ("\n");
        EXPECT_TRUE (log.getLines()[0].contains ("not UTF-8")) << log.getLines()[0];
    }

    // A current track whose clips name no track (or none at all) is left out; the others still come.
    juce::MemoryOutputStream out;
    out.writeInt (8);
    out.writeString ("SongModel");
    SongModelNonAra().WriteToStream (out);
    // The length of 3 includes the literal's terminating zero, which ends the name in the stream.
    out.write ("\xC0\x80", 3);
    out.writeInt (1);
    // Nothing stands before the "|", so this key cannot supply the track name that the bytes above
    // fail to give.
    out.writeString ("|Zantic_1.wav");
    writeNoteResults (out, zantic::test::makeDrumResults (0.0, 2.0, 1));
    // A full set of thirteen settings for the unnamed track. They have to be read past even though
    // the track is dropped, because the count of further tracks comes only after them.
    for (int i = 0; i < 3; ++i) out.writeBool (true);
    out.writeString ("default");
    out.writeString ("drums");
    out.writeFloat (0.5f);
    for (int i = 0; i < 3; ++i) out.writeBool (true);
    for (int i = 0; i < 4; ++i) out.writeFloat (0.0f);
    out.writeInt (1);
    out.writeString ("toms");
    out.writeInt (1);
    out.writeString ("toms|Zantic_3.wav");
    writeNoteResults (out, zantic::test::makeDrumResults (9.0, 1.0, 5));
    // Says that toms was stored without a group, so no settings follow.
    out.writeBool (false);

    Document restored;
    zantic::test::ScopedLogCapture log;
    EXPECT_TRUE (restored.read (out.getMemoryBlock()));
    EXPECT_EQ (restored.state->getTracks().size(), 1u);
    EXPECT_EQ (restored.state->pitchModel.GetNumGroups(), 0) << "neither the unnamed track nor toms, stored without one, has a group";
    EXPECT_EQ (restored.state->getClipKeys ("toms"), std::vector<juce::String> { "toms|Zantic_3.wav" });
    EXPECT_TRUE (log.getLines().joinIntoString ("\n").contains ("not UTF-8")) << log.getLines().joinIntoString ("\n");
}
