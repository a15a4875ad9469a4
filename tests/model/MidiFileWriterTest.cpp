/*
 * Writes small MIDI files into a temporary folder and checks them by reading them back through
 * MidiReadBack or by comparing raw bytes. The helpers build the note and tempo tracks, and two
 * scope guards make the process unable to write, so that failed exports can be compared with the
 * file that was there before. Each guard changes state of the whole process and must end before
 * the next check touches the disk. The last tests check the tempo and time signature events on
 * their own, without a file.
 */
#include "model/MidiFileWriter.h"

#include "MidiReadBack.h"
#include "common/TestHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
// Each tick yields a note-on and a note-off 120 ticks later, so { 0, 960 } gives four events;
// ticks may be negative or fractional.
juce::MidiMessageSequence notesAtTicks (std::initializer_list<double> ticks)
{
    juce::MidiMessageSequence notes;

    for (auto tick : ticks)
    {
        notes.addEvent (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 100), tick);
        notes.addEvent (juce::MidiMessage::noteOff (10, 36), tick + 120);
    }

    notes.updateMatchedPairs();
    return notes;
}

juce::MidiMessageSequence tempoTrack()
{
    juce::MidiMessageSequence meta;
    // 120 BPM is 500000 microseconds per beat, the 07 A1 20 in the expected bytes. The result is
    // an optional, so dereferencing it needs a usable tempo.
    meta.addEvent (*MidiFileWriter::makeTempoEvent (120.0, 0.0));
    return meta;
}

// 4000 events at no less than four bytes each make over 16000 bytes, far past the 200 byte limit
// used below and far longer than a one-note file.
juce::MidiMessageSequence manyNotes()
{
    juce::MidiMessageSequence notes;

    for (int i = 0; i < 2000; ++i)
    {
        notes.addEvent (juce::MidiMessage::noteOn (10, 36 + i % 40, (juce::uint8) 100), i * 240.0);
        notes.addEvent (juce::MidiMessage::noteOff (10, 36 + i % 40), i * 240.0 + 120);
    }

    return notes;
}

// The load result is ignored, so a missing file gives an empty block, which then differs from the
// earlier contents in a comparison.
juce::MemoryBlock contentsOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

/** Lets the process write at most `bytes` into any file, as a full disk would. */
struct ScopedFileSizeLimit
{
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignoring it
        // turns the overrun into an ordinary write error, and it has to be ignored before the
        // limit drops.
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        getrlimit (RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        // Only the soft limit is lowered; the hard one stays, so the destructor may raise the soft
        // limit again without privileges.
        limited.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limited);
    }

    ~ScopedFileSizeLimit()
    {
        // The limit goes back first, so no write can meet the small limit with the default signal
        // action in place.
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};

/** Makes the folder read-only for this process; as root, also gives up root's right to write
    anywhere until the end of the scope. */
struct ScopedReadOnlyFolder
{
    explicit ScopedReadOnlyFolder (const juce::File& f) : folder (f)
    {
        folder.setReadOnly (true, false);

        // Root ignores folder permissions, so the read-only flag alone would stop nothing. Only
        // the effective user changes, which lets the destructor return to root.
        if (geteuid() == 0)
            droppedRoot = seteuid (65534) == 0;
    }

    ~ScopedReadOnlyFolder()
    {
        // Root must be regained before the folder is made writable, as the substitute user doesn't
        // own it and couldn't change its mode.
        if (droppedRoot)
        {
            [[maybe_unused]] const auto restored = seteuid (0);
        }

        folder.setReadOnly (false, false);
    }

    juce::File folder;
    bool droppedRoot = false;
};

// Counts files directly in the folder but not directories, so a leftover temporary file shows up
// as one too many.
int filesIn (const juce::File& folder)
{
    return folder.getNumberOfChildFiles (juce::File::findFiles);
}
} // namespace

TEST (MidiFileWriter, WritesFormatOneWithMetaAndNoteTracks)
{
    zantic::test::ScopedTempFolder temp;
    const auto file = temp.folder.getChildFile ("export.mid");

    ASSERT_TRUE (MidiFileWriter::write (file, tempoTrack(), notesAtTicks ({ 0, 960 }), 960).wasOk());

    const MidiReadBack back (file);
    ASSERT_TRUE (back.readOk);
    EXPECT_EQ (back.fileType, 1);
    EXPECT_EQ (back.midi.getTimeFormat(), 960);
    ASSERT_EQ (back.midi.getNumTracks(), 2);
    EXPECT_EQ (back.metaEvents(), (std::vector<std::string> { "0: FF 51 03 07 A1 20" }));
    EXPECT_EQ (back.noteOnTicks(), (std::vector<double> { 0, 960 }));

    // Byte for byte: each track ends with an end-of-track event, and consecutive channel
    // messages with one status byte use running status.
    juce::MidiMessageSequence chord;
    chord.addEvent (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 100), 0.0);
    chord.addEvent (juce::MidiMessage::noteOn (10, 38, (juce::uint8) 100), 0.0);
    chord.addEvent (juce::MidiMessage::noteOff (10, 36), 120.0);
    chord.addEvent (juce::MidiMessage::noteOff (10, 38), 120.0);
    ASSERT_TRUE (MidiFileWriter::write (file, tempoTrack(), chord, 960).wasOk());

    const auto bytes = contentsOf (file);
    // The header holds format 1, two tracks and 03 C0, which is 960. The second track is 0x12 = 18
    // bytes long: the second note-on is just 26 64 after its delta because status 99 still
    // applies, 78 is the 120 tick gap, and 89 is written once for both note-offs.
    EXPECT_EQ (juce::String::toHexString (bytes.getData(), (int) bytes.getSize()).toUpperCase(),
               "4D 54 68 64 00 00 00 06 00 01 00 02 03 C0 "
               "4D 54 72 6B 00 00 00 0B 00 FF 51 03 07 A1 20 00 FF 2F 00 "
               "4D 54 72 6B 00 00 00 12 00 99 24 64 00 26 64 78 89 24 00 00 26 00 00 FF 2F 00");
}

TEST (MidiFileWriter, EventsBeforeTickZeroAreLeftOutWithoutMovingTheRest)
{
    // JUCE turned a note before the start into a step back it wrote as none, so every later
    // note came out late by as much.
    struct Case { const char* what; std::initializer_list<double> noteTicks; std::vector<double> expectedOns; int expectedEvents; };
    // A note is dropped whole when its start is dropped: the one at -60 has its note-off at 60,
    // yet only the two events of the note at 480 remain. -0.4 rounds to tick 0 and is kept.
    const Case cases[] = {
        { "a note well before the start",     { -1920, 960, 1920 }, { 960, 1920 }, 4 },
        { "a note held across the start",     { -60, 480 },         { 480 },       2 },
        { "just under half a tick early",     { -0.4, 960 },        { 0, 960 },    4 },
        { "only notes before the start",      { -960, -480 },       {},            0 },
    };

    zantic::test::ScopedTempFolder temp;
    const auto file = temp.folder.getChildFile ("export.mid");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (MidiFileWriter::write (file, tempoTrack(), notesAtTicks (c.noteTicks), 960).wasOk());

        const MidiReadBack back (file);
        ASSERT_TRUE (back.readOk);
        EXPECT_EQ (back.noteOnTicks(), c.expectedOns);
        EXPECT_EQ (back.midi.getTrack (1)->getNumEvents(), c.expectedEvents + 1);   // and the end of track
    }
}

TEST (MidiFileWriter, ReplacesAnEarlierFileInsteadOfAppending)
{
    zantic::test::ScopedTempFolder temp;
    const auto file = temp.folder.getChildFile ("export.mid");

    // The long file comes first, so any of its bytes surviving the second write would show up when
    // reading back.
    ASSERT_TRUE (MidiFileWriter::write (file, tempoTrack(), manyNotes(), 960).wasOk());
    ASSERT_TRUE (MidiFileWriter::write (file, tempoTrack(), notesAtTicks ({ 480 }), 960).wasOk());

    const MidiReadBack back (file);
    ASSERT_TRUE (back.readOk);
    EXPECT_EQ (back.noteOnTicks(), (std::vector<double> { 480 }));
    EXPECT_EQ (filesIn (temp.folder), 1);   // no temporary file left behind
}

TEST (MidiFileWriter, AFailedWriteLeavesTheEarlierFileIntactAndReportsFailure)
{
    struct Case
    {
        const char* what;
        std::function<juce::Result (const juce::File& folder, const juce::File& target)> write;
    };

    const Case cases[] = {
        { "the disk fills up",
          [] (const juce::File&, const juce::File& target)
          {
              // The guard lives only inside the lambda, so the limit is lifted again before the
              // test reads the target and counts files.
              const ScopedFileSizeLimit limit (200);
              return MidiFileWriter::write (target, tempoTrack(), manyNotes(), 960);
          } },
        { "the folder is read-only",
          [] (const juce::File& folder, const juce::File& target)
          {
              const ScopedReadOnlyFolder readOnly (folder);
              return MidiFileWriter::write (target, tempoTrack(), manyNotes(), 960);
          } },
        { "an invalid time division",
          [] (const juce::File&, const juce::File& target)
          { return MidiFileWriter::write (target, tempoTrack(), manyNotes(), 0); } },
        { "a division that would read as SMPTE time",
          [] (const juce::File&, const juce::File& target)
          { return MidiFileWriter::write (target, tempoTrack(), manyNotes(), 0x8000); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        zantic::test::ScopedTempFolder temp;
        const auto file = temp.folder.getChildFile ("export.mid");
        ASSERT_TRUE (MidiFileWriter::write (file, tempoTrack(), notesAtTicks ({ 480 }), 960).wasOk());
        const auto before = contentsOf (file);

        const auto result = c.write (temp.folder, file);

        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().isNotEmpty());
        EXPECT_EQ (contentsOf (file), before);
        EXPECT_EQ (filesIn (temp.folder), 1);
    }
}

TEST (MidiFileWriter, AFailureToReplaceTheTargetIsReported)
{
    zantic::test::ScopedTempFolder temp;
    const auto target = temp.folder.getChildFile ("export.mid");
    // A directory that isn't empty stands where the file should go, so the final replacement can't
    // succeed even though the folder itself is writable.
    ASSERT_TRUE (target.createDirectory().wasOk());
    ASSERT_TRUE (target.getChildFile ("keep").replaceWithText ("x"));

    EXPECT_TRUE (MidiFileWriter::write (target, tempoTrack(), notesAtTicks ({ 0 }), 960).failed());
    EXPECT_TRUE (target.getChildFile ("keep").existsAsFile());
    EXPECT_EQ (filesIn (temp.folder), 0);
}

TEST (MidiFileWriter, TempoEventsSkipUnusableTemposAndClampToTheTwentyFourBitField)
{
    struct Case { double bpm; const char* expected; };
    // The field holds 60000000 / bpm, rounded: 3.6 gives 16666667, or FE 50 2B. Results are held
    // between 1 and FF FF FF, so 1.0e9, which works out at 0.06, becomes 1.
    const Case cases[] = {
        { 120.0, "FF 51 03 07 A1 20" },
        { 240.0, "FF 51 03 03 D0 90" },
        { 3.6,   "FF 51 03 FE 50 2B" },
        { 3.5,   "FF 51 03 FF FF FF" },   // 17142857 microseconds would not fit
        { 1.0,   "FF 51 03 FF FF FF" },
        { 1.0e9, "FF 51 03 00 00 01" },
        { 0.0,   nullptr },
        { -60.0, nullptr },
        { std::numeric_limits<double>::quiet_NaN(), nullptr },
        { std::numeric_limits<double>::infinity(), nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bpm);
        const auto event = MidiFileWriter::makeTempoEvent (c.bpm, 42.0);

        if (c.expected == nullptr)
        {
            EXPECT_FALSE (event.has_value());
            continue;
        }

        ASSERT_TRUE (event.has_value());
        EXPECT_EQ (MidiReadBack::describe (*event), std::string ("42: ") + c.expected);
    }
}

TEST (MidiFileWriter, TimeSignatureEventsCodeTheDenominatorAsAPowerOfTwo)
{
    struct Case { int numerator, denominator; const char* expected; };
    // The byte after the numerator is the exponent: 8 gives 03. A denominator of 3 rounds up to 4
    // and gives 02, 0 gives 00, and the exponent stops at 8. Numerators stop at 255.
    const Case cases[] = {
        { 4, 4, "FF 58 04 04 02 01 60" },   { 6, 8, "FF 58 04 06 03 01 60" },
        { 3, 1, "FF 58 04 03 00 01 60" },   { 7, 3, "FF 58 04 07 02 01 60" },
        { 5, 0, "FF 58 04 05 00 01 60" },   { 300, 4, "FF 58 04 FF 02 01 60" },
        { 4, 1 << 30, "FF 58 04 04 08 01 60" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.numerator << "/" << c.denominator);
        EXPECT_EQ (MidiReadBack::describe (MidiFileWriter::makeTimeSignatureEvent (c.numerator, c.denominator, 0.0)),
                   std::string ("0: ") + c.expected);
    }
}
