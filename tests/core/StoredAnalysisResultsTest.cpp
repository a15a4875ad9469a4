/*
 * Checks the stored byte form of an analysis result from both sides: what writeNoteResults puts
 * out, and what readNoteResults makes of blocks that are intact, cut short, damaged or carry huge
 * counts. Two fixtures supply a drum and a pitched result, encode lays one out by hand for a given
 * version, and expectReadBack compares what was read with the original, allowing for values that
 * went through a single byte. The writer takes no version and is compared with layout 7 and above,
 * so older layouts come from encode. A layout change has to be made in floatsFor and encode as
 * well as in the writer and reader.
 */
#include "core/StoredAnalysisResults.h"

#include "common/AllocationTracker.h"
#include "common/ScopedLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>

namespace
{
using Results = AAudioToPitch::OutputResults;


/** A memory stream that counts what it hands out and can hide its length, as streams that
    decompress or forward do. */
class TestStream : public juce::InputStream
{
public:
    // The inner stream reads the caller's memory in place, because the third argument asks it not
    // to copy, so the block passed in has to outlive the TestStream.
    TestStream (const void* data, size_t size, bool hideLength)
        : inner (data, size, false), lengthHidden (hideLength) {}

    // -1 is the JUCE convention for an unknown length. A reader that gets it can't compare a count
    // with the bytes left and has to find the end by reading.
    juce::int64 getTotalLength() override   { return lengthHidden ? -1 : inner.getTotalLength(); }
    bool isExhausted() override             { return inner.isExhausted(); }
    juce::int64 getPosition() override      { return inner.getPosition(); }
    bool setPosition (juce::int64 p) override { return inner.setPosition (p); }

    int read (void* dest, int numBytes) override
    {
        // The limit is tested against the bytes asked for, before the inner stream moves: with
        // throwAfter at 100 and 98 bytes handed out, a 4-byte read throws while a 2-byte read
        // still succeeds. A negative throwAfter turns this off.
        if (throwAfter >= 0 && bytesRead + numBytes > throwAfter)
            throw std::runtime_error ("device gone");

        const auto n = inner.read (dest, numBytes);
        // Counts what was delivered, which near the end of the data is less than numBytes. Seeking
        // back doesn't lower it, so bytes read twice count twice.
        bytesRead += n;
        return n;
    }

    juce::int64 bytesRead = 0;
    juce::int64 throwAfter = -1;

private:
    juce::MemoryInputStream inner;
    bool lengthHidden;
};

/** Accepts a fixed number of bytes, then fails every write. */
class FailingOutput : public juce::OutputStream
{
public:
    explicit FailingOutput (size_t capacity) : room (capacity) {}

    void flush() override {}
    bool setPosition (juce::int64) override   { return false; }
    juce::int64 getPosition() override        { return (juce::int64) written; }

    bool write (const void*, size_t numBytes) override
    {
        // A write that doesn't fit is refused whole and counts nothing, so a shorter one after it
        // can still fit: with room for 10 and 8 written, 4 bytes fail and a single byte then
        // succeeds. A writer therefore has to look at each result and not just the last.
        if (written + numBytes > room)
            return false;
        written += numBytes;
        return true;
    }

private:
    size_t room, written = 0;
};

//==============================================================================
std::shared_ptr<Block2d> makeBlock (int rows, int cols, float seed)
{
    auto b = std::make_shared<Block2d> (rows, cols);
    for (size_t i = 0; i < b->data.size(); ++i)
        b->data[i] = std::fmod (seed + (float) i * 0.0371f, 1.0f);
    // Puts an exact 0 and an exact 1 into the block, the values that turn into bytes 0 and 255.
    // The block needs at least one cell for this.
    b->data.front() = 0.0f;
    b->data.back() = 1.0f;
    return b;
}

// The end lies 0.01 after the start, which keeps the two in order; tests that need another end
// overwrite endTime.
std::unique_ptr<NoteEvent> makeNote (float start, int note, float velocity, float probability)
{
    auto n = std::make_unique<NoteEvent>();
    n->startTime = start;
    n->endTime = start + 0.01f;
    n->note = note;
    n->velocity = velocity;
    n->onsetProbability = probability;
    return n;
}

// Gives the fields distinct values, so that a skipped or swapped one shows in a comparison. In
// layout 7 this result takes 1985 bytes: 4 for the activation count, 842 and 845 for the two
// activations, 212 for the visible notes, 25 for the hidden one and 57 for the fields after them.
std::shared_ptr<Results> makeDrumResults()
{
    auto r = std::make_shared<Results>();
    r->activations["onset"] = makeBlock (9, 23, 0.1f);
    r->activations["velocity"] = makeBlock (9, 23, 0.6f);
    r->notes = std::make_shared<NoteEventList>();
    r->hiddenNotes = std::make_shared<NoteEventList>();

    const int gm[] = { 36, 38, 42, 46, 43, 47, 50, 49, 51 };
    // Integer division puts two notes on each start, 0, 0, 0.25, 0.25 and so on up to 1.25, which
    // covers equal start times. Velocities climb from 0.1 to 0.87 and probabilities fall from 0.9
    // to 0.35, so the reader has no cause to drop or limit a note.
    for (int i = 0; i < 12; ++i)
        r->notes->Insert (makeNote ((float) (i / 2) * 0.25f, gm[i % 9], 0.1f + 0.07f * (float) i, 0.9f - 0.05f * (float) i));

    r->hiddenNotes->Insert (makeNote (0.3f, 36, 0.2f, 0.05f));
    r->sensitivity = 0.35f;
    r->isDrums = true;
    r->duration = 0.2662131519274376;
    r->songStart = 12.5;
    r->songEnd = 14.75;
    r->sourceStart = 0.125;
    r->sourceEnd = 2.375;
    r->reservedValueA = 3.5f;
    r->reservedValueB = -77;
    // The top bit is set, so the stored int is negative and has to come back with the same 32
    // bits.
    r->noteColour = (int32_t) 0xff3366aau;
    return r;
}

// The pitched counterpart: one activation that is held as bytes from version 5 on, two notes with
// the same start, and a hidden list that exists but is empty. isDrums is left at its default.
std::shared_ptr<Results> makePitchResults()
{
    auto r = std::make_shared<Results>();
    r->activations["note"] = makeBlock (88, 7, 0.3f);
    r->notes = std::make_shared<NoteEventList>();
    r->notes->Insert (makeNote (0.5f, 60, 0.8f, 0.7f));
    r->notes->Insert (makeNote (0.5f, 64, 0.6f, 0.4f));
    r->hiddenNotes = std::make_shared<NoteEventList>();
    r->sensitivity = 0.2f;
    r->duration = 1.5;
    r->songEnd = 1.5;
    r->noteColour = 0x11223344;
    return r;
}

//==============================================================================
bool floatsFor (int version, const std::string& name)
{
    if (version <= 4) return true;
    if (version <= 6) return false;
    return name == "onset" || name == "velocity";
}

uint8_t quantise (float v)
{
    const auto clamped = std::isnan (v) ? 0.0f : std::min (1.0f, std::max (0.0f, v));
    // nearbyint follows the current rounding mode, which by default sends a tie to the even
    // neighbour. std::round would take 2.5 to 3 instead of 2.
    return (uint8_t) std::nearbyint (clamped * 255.0f);   // ties to even, as the format does
}

/** The layout each version reads, written out independently of the writer under test. */
juce::MemoryBlock encode (const Results& r, int version)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) r.activations.size());

    for (const auto& [name, block] : r.activations)
    {
        // writeString adds a zero byte after the text, so "onset" takes 6 bytes and "note" 5. The
        // offsets used in later tests count on this.
        out.writeString (name);
        out.writeInt (block->rows);
        out.writeInt (block->cols);

        // The choice changes the size as well as the values: the 9 x 23 onset block takes 828
        // bytes as floats and 207 as bytes.
        for (auto v : block->data)
            if (floatsFor (version, name))
                out.writeFloat (v);
            else
                out.writeByte ((char) quantise (v));
    }

    for (const auto* list : { r.notes.get(), r.hiddenNotes.get() })
    {
        // A missing list and an empty one give the same bytes, a 64-bit count of 0. A reader can't
        // tell them apart, and expectReadBack wants a list that is not null for either.
        out.writeInt64 (list == nullptr ? 0 : (juce::int64) list->notes.size());
        if (list != nullptr)
            for (const auto& n : list->notes)
            {
                // One note takes 17 bytes: four floats and a single byte for the pitch, of which
                // only the low 8 bits survive.
                out.writeFloat (n->startTime);
                out.writeFloat (n->endTime);
                out.writeByte ((char) n->note);
                out.writeFloat (n->velocity);
                out.writeFloat (n->onsetProbability);
            }
    }

    out.writeFloat (r.sensitivity);
    out.writeDouble (r.songStart);
    out.writeDouble (r.songEnd);
    out.writeDouble (r.sourceStart);
    out.writeDouble (r.sourceEnd);
    out.writeFloat (r.reservedValueA);
    out.writeInt (r.reservedValueB);
    out.writeInt (r.noteColour);

    // Blocks below version 6 end after the colour. A reader that asked for these 9 bytes there
    // would run out of data or eat into whatever comes next in the stream.
    if (version >= 6)
    {
        out.writeBool (r.isDrums);
        out.writeDouble (r.duration);
    }

    return out.getMemoryBlock();
}

// Runs the writer under test and hands back its bytes. The check is EXPECT and not ASSERT, because
// a fatal assertion returns without a value and won't compile in a function that has to return
// one.
juce::MemoryBlock written (const std::shared_ptr<Results>& r)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (writeNoteResults (out, r));
    return out.getMemoryBlock();
}

// A null stored list counts as empty. The five stored fields are compared exactly, since floats
// are stored bit for bit; frames, points and flags are not in the stream and have to come back as
// zero or empty.
void expectSameNotes (const NoteEventList* stored, const NoteEventList& read)
{
    const auto count = stored == nullptr ? 0 : stored->notes.size();
    // Fatal, because the loop below indexes both lists by this count. byEnd has to be just as
    // long, so a reader can't fill notes alone.
    ASSERT_EQ (read.notes.size(), count);
    EXPECT_EQ (read.byEnd.size(), count);

    for (size_t i = 0; i < count; ++i)
    {
        SCOPED_TRACE ("note " + std::to_string (i));
        const auto& a = *stored->notes[i];
        const auto& b = *read.notes[i];
        EXPECT_EQ (b.startTime, a.startTime);
        EXPECT_EQ (b.endTime, a.endTime);
        EXPECT_EQ (b.note, a.note);
        EXPECT_EQ (b.velocity, a.velocity);
        EXPECT_EQ (b.onsetProbability, a.onsetProbability);
        EXPECT_EQ (b.startFrame, 0);
        EXPECT_EQ (b.endFrame, 0);
        EXPECT_TRUE (b.points.empty());
        EXPECT_EQ (b.flagA + b.flagB + b.flagC, 0);
    }
}

/** What a reader of `version` must give back for `stored`. */
void expectReadBack (const Results& stored, const Results& read, int version)
{
    // With equal counts and each stored name found below, the read result can't hold an extra
    // activation. A fatal failure leaves only this helper; the calling test goes on.
    ASSERT_EQ (read.activations.size(), stored.activations.size());

    for (const auto& [name, block] : stored.activations)
    {
        SCOPED_TRACE (name);
        ASSERT_EQ (read.activations.count (name), 1u);
        const auto& got = *read.activations.at (name);
        ASSERT_EQ (got.rows, block->rows);
        ASSERT_EQ (got.cols, block->cols);
        ASSERT_EQ (got.data.size(), block->data.size());

        for (size_t i = 0; i < block->data.size(); ++i)
        {
            // Byte values are expected as a product with 1/255 and compared exactly, so a reader
            // that divided by 255 could differ in the last bit and fail. In a byte block 0.5 comes
            // back as 128 * (1/255), about 0.50196.
            const auto expected = floatsFor (version, name) ? block->data[i]
                                                            : (float) quantise (block->data[i]) * (1.0f / 255.0f);
            ASSERT_EQ (got.data[i], expected) << "value " << i;
        }
    }

    ASSERT_NE (read.notes, nullptr);
    ASSERT_NE (read.hiddenNotes, nullptr);
    expectSameNotes (stored.notes.get(), *read.notes);
    expectSameNotes (stored.hiddenNotes.get(), *read.hiddenNotes);

    EXPECT_EQ (read.sensitivity, stored.sensitivity);
    EXPECT_EQ (read.songStart, stored.songStart);
    EXPECT_EQ (read.songEnd, stored.songEnd);
    EXPECT_EQ (read.sourceStart, stored.sourceStart);
    EXPECT_EQ (read.sourceEnd, stored.sourceEnd);
    EXPECT_EQ (read.reservedValueA, stored.reservedValueA);
    EXPECT_EQ (read.reservedValueB, stored.reservedValueB);
    EXPECT_EQ (read.noteColour, stored.noteColour);
    // Neither field is stored below version 6, so a drum result read as version 5 comes back with
    // isDrums false and a duration of 0.
    EXPECT_EQ (read.isDrums, version >= 6 && stored.isDrums);
    EXPECT_EQ (read.duration, version >= 6 ? stored.duration : 0.0);

    // Not stored: these keep the values of a new result.
    const Results fresh;
    EXPECT_EQ (read.mode, fresh.mode);
    EXPECT_EQ (read.thresholdsSet, fresh.thresholdsSet);
    EXPECT_EQ (read.flagA, fresh.flagA);
    EXPECT_EQ (read.flagB, fresh.flagB);
}

// Takes ints so that a table can mix characters, decimals and hex without casts. One byte of each
// is kept, so an entry above 255 would lose its upper bits.
juce::MemoryBlock bytes (std::initializer_list<int> values)
{
    juce::MemoryBlock b;
    for (auto v : values)
        b.append (&v, 1);   // little-endian machine: the low byte
    return b;
}
} // namespace

//==============================================================================
struct StoredAnalysisResultsTest : ::testing::Test
{
    // Puts a new stream at position 0 for each call, so the same block can be read several times.
    std::shared_ptr<Results> read (const juce::MemoryBlock& block, int version, bool hideLength = false)
    {
        TestStream in (block.getData(), block.getSize(), hideLength);
        return readNoteResults (in, version);
    }

    // googletest builds a new fixture for each test, so lines from one test don't reach the next.
    // Loops that count lines clear them before each read.
    zantic::test::ScopedLogCapture log;
};

// Holds the whole block against literal bytes, so a mistake made alike in the writer and in encode
// still shows. Numbers are little-endian: 0.25f is 0x3e800000 and appears as 00 00 80 3e. Fields
// left unset count too: the reserved values and the colour appear with the defaults of a new
// result, so changing such a default breaks this test.
TEST_F (StoredAnalysisResultsTest, WritesTheCurrentLayoutByteForByte)
{
    auto r = std::make_shared<Results>();
    r->activations["onset"] = std::make_shared<Block2d> (1, 1);
    r->activations["onset"]->data = { 0.25f };
    r->activations["velocity"] = std::make_shared<Block2d> (1, 1);
    r->activations["velocity"]->data = { 1.0f };
    r->notes = std::make_shared<NoteEventList>();
    auto n = makeNote (1.0f, 36, 0.5f, 0.75f);
    // Replaces the 1.01 from makeNote with a number that is exact in binary: 1.5f is 0x3fc00000.
    n->endTime = 1.5f;
    r->notes->Insert (std::move (n));
    r->sensitivity = 0.5f;
    r->songStart = 2.0;
    r->songEnd = 3.0;
    r->sourceEnd = 1.0;
    r->isDrums = true;
    r->duration = 1.0;

    const auto expected = bytes ({
        2, 0, 0, 0,
        'o', 'n', 's', 'e', 't', 0,             1, 0, 0, 0,  1, 0, 0, 0,  0x00, 0x00, 0x80, 0x3e,
        'v', 'e', 'l', 'o', 'c', 'i', 't', 'y', 0, 1, 0, 0, 0,  1, 0, 0, 0,  0x00, 0x00, 0x80, 0x3f,
        1, 0, 0, 0, 0, 0, 0, 0,                                  // one visible note
        0x00, 0x00, 0x80, 0x3f,  0x00, 0x00, 0xc0, 0x3f,  36,  0x00, 0x00, 0x00, 0x3f,  0x00, 0x00, 0x40, 0x3f,
        0, 0, 0, 0, 0, 0, 0, 0,                                  // no hidden list: count 0
        0x00, 0x00, 0x00, 0x3f,                                  // sensitivity
        0, 0, 0, 0, 0, 0, 0x00, 0x40,   0, 0, 0, 0, 0, 0, 0x08, 0x40,   // song range
        0, 0, 0, 0, 0, 0, 0x00, 0x00,   0, 0, 0, 0, 0, 0, 0xf0, 0x3f,   // source range
        0, 0, 0, 0,   0, 0, 0, 0,   0xff, 0xff, 0xff, 0xff,      // reserved A and B, colour
        1,   0, 0, 0, 0, 0, 0, 0xf0, 0x3f,                       // drums, duration
    });

    EXPECT_EQ (written (r), expected);
}

TEST_F (StoredAnalysisResultsTest, ReadsBackEveryStoredVersionFieldByField)
{
    // -3 and 0 share the layout of 4, because floatsFor and encode only ask on which side of a
    // bound the version lies; 8 is likewise laid out as 7.
    for (const int version : { -3, 0, 4, 5, 6, 7, 8 })
    {
        for (const auto& stored : { makeDrumResults(), makePitchResults() })
        {
            SCOPED_TRACE ("version " + std::to_string (version) + (stored->isDrums ? ", drums" : ", pitched"));

            // The writer writes only the current layout; it must match what that layout reads.
            const auto block = version >= 7 ? written (stored) : encode (*stored, version);
            // Ties the writer to encode. This works because each fixture carries only the
            // activations its kind stores: encode writes whatever the map holds, while the writer
            // picks by isDrums.
            if (version >= 7)
            {
                EXPECT_EQ (block, encode (*stored, version));
            }

            for (const bool hideLength : { false, true })
            {
                const auto results = read (block, version, hideLength);
                ASSERT_NE (results, nullptr);
                expectReadBack (*stored, *results, version);
            }
        }
    }

    // Lines are not cleared inside the loops, so a single one from any combination fails here. It
    // would mean that the reader found something to object to in an intact block.
    EXPECT_TRUE (log.lines.isEmpty()) << log.lines.joinIntoString ("\n");
}

TEST_F (StoredAnalysisResultsTest, ABlockCutAtAnyByteFailsWithoutAResult)
{
    for (const int version : { 4, 5, 6, 7 })
    {
        for (const auto& stored : { makeDrumResults(), makePitchResults() })
        {
            const auto block = version >= 7 ? written (stored) : encode (*stored, version);

            // Tries each shorter prefix, from no bytes at all to one byte short; for drums in
            // version 7 these are cuts 0 to 1984. A cut right after a complete field is as
            // important as one inside a field, since the reader then has to miss what should have
            // followed.
            for (size_t cut = 0; cut < block.getSize(); ++cut)
            {
                for (const bool hideLength : { false, true })
                {
                    SCOPED_TRACE ("version " + std::to_string (version) + ", cut at " + std::to_string (cut)
                                  + (hideLength ? ", length unknown" : ""));
                    log.lines.clear();
                    TestStream in (block.getData(), cut, hideLength);
                    ASSERT_EQ (readNoteResults (in, version), nullptr);
                    // One failure gives one line. Only its start is compared, because missing data
                    // in a byte block is logged with a wording of its own.
                    ASSERT_EQ (log.lines.size(), 1);
                    EXPECT_TRUE (log.lines[0].startsWith ("ERROR Reading ARA saved"));
                }
            }
        }
    }
}

TEST_F (StoredAnalysisResultsTest, AbsurdCountsFailBeforeReadingOrAllocatingForThem)
{
    // Builds one activation header followed by 64 zero bytes, so that there is something left to
    // read, but far less than the larger shapes claim.
    const auto header = [] (int rows, int cols, const char* name) {
        juce::MemoryOutputStream out;
        out.writeInt (1);
        out.writeString (name);
        out.writeInt (rows);
        out.writeInt (cols);
        out.writeRepeatedByte (0, 64);
        return out.getMemoryBlock();
    };
    // Without activations the visible count ends at byte 12 and the hidden one at byte 20, which
    // gives the limits for these rows in the table.
    const auto noteCounts = [] (juce::int64 visible, juce::int64 hidden) {
        juce::MemoryOutputStream out;
        out.writeInt (0);
        out.writeInt64 (visible);
        out.writeInt64 (hidden);
        out.writeRepeatedByte (0, 64);
        return out.getMemoryBlock();
    };

    // maxBytesRead is the end of the field that gives the bad count away: 4 + 6 + 4 + 4 = 18 for
    // "onset" and 17 for "note", whose name is a byte shorter. An endless name has no count to
    // refuse, so its limit is the whole stream of 4 + 100000 bytes.
    struct Case { const char* what; juce::MemoryBlock block; const char* message; juce::int64 maxBytesRead; };
    // 1000 x 3000000 is 3e9, more than a signed 32-bit int holds, so the product has to be formed
    // in a wider type before it is judged. The wording for pitch data is expected in one row only:
    // a byte block whose shape is acceptable but whose data is not there.
    const Case cases[] = {
        { "block count of 2^31 - 1", [] { juce::MemoryOutputStream o; o.writeInt (0x7fffffff); o.writeRepeatedByte (1, 40); return o.getMemoryBlock(); }(),
          "ERROR Reading ARA saved data!", 4 },
        { "1001 rows",                       header (1001, 1, "onset"), "ERROR Reading ARA saved data!", 18 },
        { "negative rows",                   header (-1, 5, "onset"), "ERROR Reading ARA saved data!", 18 },
        { "negative columns",                header (9, -1, "onset"), "ERROR Reading ARA saved data!", 18 },
        { "negative columns, byte block",    header (9, -7, "note"), "ERROR Reading ARA saved data!", 17 },
        { "1000 rows of 2^31 - 1 floats",    header (1000, 0x7fffffff, "onset"), "ERROR Reading ARA saved data!", 18 },
        { "2^31 bytes and more",             header (1000, 3000000, "note"), "ERROR Reading ARA saved data!", 17 },
        { "byte block beyond the stream",    header (9, 100000, "note"), "ERROR Reading ARA saved pitch data!", 17 },
        { "float block beyond the stream",   header (9, 100000, "onset"), "ERROR Reading ARA saved data!", 18 },
        { "2^31 - 1 notes",                  noteCounts (0x7fffffff, 0), "ERROR Reading ARA saved data!", 12 },
        { "negative note count",             noteCounts (-1, 0), "ERROR Reading ARA saved data!", 12 },
        { "2^31 - 1 hidden notes",           noteCounts (0, 0x7fffffff), "ERROR Reading ARA saved data!", 20 },
        { "a name that never ends",          [] { juce::MemoryOutputStream o; o.writeInt (1); o.writeRepeatedByte ('x', 100000); return o.getMemoryBlock(); }(),
          "ERROR Reading ARA saved data!", 100004 },
    };

    for (const auto& c : cases)
    {
        for (const bool hideLength : { false, true })
        {
            SCOPED_TRACE (juce::String (c.what) + (hideLength ? ", length unknown" : ""));
            log.lines.clear();
            TestStream in (c.block.getData(), c.block.getSize(), hideLength);

            {
                // The tracker covers the read alone, so building the expected log text is not
                // measured. The bound is 4 MiB, whereas 17 bytes for each of 2^31 - 1 claimed
                // notes would come to about 36 GB.
                const zantic::test::ScopedAllocationTracker probe;
                EXPECT_EQ (readNoteResults (in, 7), nullptr);
                EXPECT_LE (probe.largestRequest(), (size_t) 4 << 20) << "allocated for the count before finding the bytes";
            }
            EXPECT_EQ (log.lines, juce::StringArray (c.message));

            // With a known length the count is refused before anything is read for it; without,
            // the reader can only find out by reading, and gets no further than the stream.
            if (! hideLength)
            {
                EXPECT_LE (in.bytesRead, c.maxBytesRead);
            }
        }
    }
}

TEST_F (StoredAnalysisResultsTest, NothingEscapesWhenTheStreamThrows)
{
    const auto block = written (makeDrumResults());

    // The limits hit the very first read, a point within the onset values, which run from byte 18
    // to 846, and the last byte, which belongs to the duration. In the last case nearly the whole
    // result has been read, and it still must not be returned.
    for (const juce::int64 throwAfter : { (juce::int64) 0, (juce::int64) 100, (juce::int64) block.getSize() - 1 })
    {
        SCOPED_TRACE (throwAfter);
        log.lines.clear();
        TestStream in (block.getData(), block.getSize(), false);
        in.throwAfter = throwAfter;

        std::shared_ptr<Results> results;
        EXPECT_NO_THROW (results = readNoteResults (in, 7));
        EXPECT_EQ (results, nullptr);
        EXPECT_EQ (log.lines, juce::StringArray ("ERROR Reading ARA saved data!"));
    }
}

// A reader has to stop exactly at the end of its block. The stream's length covers more than the
// first block, so bytes left over are no error and reading ahead would spoil the second result.
// The closing int shows that the second read ends in the right place too.
TEST_F (StoredAnalysisResultsTest, BlocksFollowEachOtherInOneStream)
{
    juce::MemoryOutputStream out;
    ASSERT_TRUE (writeNoteResults (out, makeDrumResults()));
    ASSERT_TRUE (writeNoteResults (out, makePitchResults()));
    out.writeInt (12345);

    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    const auto first = readNoteResults (in, 7);
    const auto second = readNoteResults (in, 7);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    expectReadBack (*makeDrumResults(), *first, 7);
    expectReadBack (*makePitchResults(), *second, 7);
    EXPECT_EQ (in.readInt(), 12345);
}

// isDrums decides which names are stored: "onset" and "velocity" for drums, "note" for the rest.
// Null blocks and other names are passed over without making the write fail.
TEST_F (StoredAnalysisResultsTest, StoresOnlyTheActivationsOfItsKind)
{
    struct Case { const char* what; bool drums; std::vector<std::string> present, nullBlocks, expected; };
    const Case cases[] = {
        { "drums with a note block too", true,  { "note", "onset", "velocity" }, {},             { "onset", "velocity" } },
        { "pitched with drum blocks",    false, { "note", "onset", "velocity" }, {},             { "note" } },
        { "drums with a null velocity",  true,  { "onset" },                     { "velocity" }, { "onset" } },
        { "drums without activations",   true,  {},                              {},             {} },
        { "other names are dropped",     false, { "spectrum" },                  {},             {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto r = std::make_shared<Results>();
        r->isDrums = c.drums;
        for (const auto& name : c.present)
            r->activations[name] = makeBlock (2, 3, 0.5f);
        for (const auto& name : c.nullBlocks)
            r->activations[name] = nullptr;

        const auto block = written (r);
        // The count at the front must already leave out what was passed over; otherwise the reader
        // would take the note counts that follow for another activation's name.
        EXPECT_EQ (juce::ByteOrder::littleEndianInt (block.getData()), (juce::uint32) c.expected.size());

        const auto back = read (block, 7);
        ASSERT_NE (back, nullptr);
        std::vector<std::string> names;
        for (const auto& entry : back->activations)
            names.push_back (entry.first);
        // This comparison includes the order, so the expected names are listed as the activations
        // map iterates.
        EXPECT_EQ (names, c.expected);
    }
}

TEST_F (StoredAnalysisResultsTest, ByteValuesAreLimitedRoundedToEvenAndScaledBack)
{
    struct Case { float value; uint8_t stored; float readBack; };
    // 127.5 goes up to 128 and 2.5 goes down to 2, and both together call for rounding to even:
    // rounding halves up would store 3 for the second, and cutting off would store 127 for the
    // first.
    const Case cases[] = {
        { 0.5f,  128, 128.0f * (1.0f / 255.0f) },   // 127.5 goes to the even neighbour
        { 1.7f,  255, 1.0f },
        { -0.2f, 0,   0.0f },
        { std::numeric_limits<float>::quiet_NaN(), 0, 0.0f },
        { 1.0f,  255, 1.0f },
        { 0.0f,  0,   0.0f },
        { 2.5f / 255.0f, 2, 2.0f * (1.0f / 255.0f) },
    };

    auto r = std::make_shared<Results>();
    auto block = std::make_shared<Block2d> (1, (int) std::size (cases));
    for (size_t i = 0; i < std::size (cases); ++i)
        block->data[i] = cases[i].value;
    // isDrums keeps its default here, since a drum result would not store "note", the activation
    // held as bytes in layout 7.
    r->activations["note"] = block;

    const auto stored = written (r);
    // Skips the activation count (4), the name with its zero byte (5) and rows and columns (4
    // each), so the values begin at byte 17.
    const auto* valueBytes = static_cast<const uint8_t*> (stored.getData()) + 4 + 5 + 8;
    const auto back = read (stored, 7);
    ASSERT_NE (back, nullptr);

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE (cases[i].value);
        EXPECT_EQ (valueBytes[i], cases[i].stored);
        EXPECT_EQ (back->activations["note"]->data[i], cases[i].readBack);
    }
}

// The upper edge of the row limit: 1000 has to pass here, and the table of absurd counts refuses
// 1001. Moving the limit means changing both tests.
TEST_F (StoredAnalysisResultsTest, AThousandRowsAreAccepted)
{
    auto r = std::make_shared<Results>();
    r->activations["note"] = makeBlock (1000, 2, 0.0f);
    const auto back = read (written (r), 7);
    ASSERT_NE (back, nullptr);
    EXPECT_EQ (back->activations["note"]->rows, 1000);
}

TEST_F (StoredAnalysisResultsTest, WritingFailsWhereverTheStreamDoes)
{
    const auto results = makeDrumResults();
    const auto size = written (results).getSize();

    // Each capacity below the full size must make the writer report failure, so it can't ignore
    // the result of any write, the last one included. For the drum result that is 1985 runs.
    for (size_t room = 0; room < size; ++room)
    {
        FailingOutput out (room);
        ASSERT_FALSE (writeNoteResults (out, results)) << "room " << room;
    }

    // Exactly enough room has to do, so the writer may not ask for a spare byte.
    FailingOutput enough (size);
    EXPECT_TRUE (writeNoteResults (enough, results));

    juce::MemoryOutputStream out;
    // A null result is refused before the first write, and the stream stays empty.
    EXPECT_FALSE (writeNoteResults (out, nullptr));
    EXPECT_EQ (out.getDataSize(), 0u);

    auto broken = makeDrumResults();
    // The shape now claims 9 x 1000 values while data still holds 207. A reader would take 9000
    // values from such a block, so the writer has to compare the two and fail.
    broken->activations["onset"]->cols = 1000;   // shape no longer matches the data
    EXPECT_FALSE (writeNoteResults (out, broken));
}

//==============================================================================
TEST_F (StoredAnalysisResultsTest, NoteListsAppendOnSuccessAndStayUntouchedOnFailure)
{
    NoteEventList source;
    // Pitches on both sides of the byte's sign change: 128, 200 and 255 come back as -128, -56 and
    // -1.
    for (int note : { 36, 127, 128, 200, 255 })
        source.Insert (makeNote (0.1f * (float) note, note, 0.5f, 0.5f));

    juce::MemoryOutputStream out;
    // The deleter does nothing because source lives on the stack; the default one would delete it
    // when the pointer goes.
    ASSERT_TRUE (writeNoteEventList (std::shared_ptr<const NoteEventList> (&source, [] (auto*) {}), out));
    const auto stored = out.getMemoryBlock();

    // Stored as the low 8 bits; read back sign-extended, 128 and above are no MIDI note and stay out.
    NoteEventList target;
    // This note starts at 9.0, later than the 3.6 of note 36. The expected order 40, 36, 127 thus
    // shows that notes are appended as read and not sorted in by time.
    target.Insert (makeNote (9.0f, 40, 1.0f, 1.0f));
    {
        juce::MemoryInputStream in (stored, false);
        ASSERT_TRUE (readNoteEventList (in, target));
    }
    std::vector<int> notes;
    for (const auto& n : target.notes)
        notes.push_back (n->note);
    EXPECT_EQ (notes, (std::vector<int> { 40, 36, 127 }));

    // The list takes 93 bytes, 8 for the count and 17 for each of five notes. At cut 25 the first
    // note is complete and still must not show up, so the reader has to take in the whole list
    // before it touches the target. The unchanged stamp confirms that nothing was altered.
    for (size_t cut = 0; cut < stored.getSize(); ++cut)
    {
        SCOPED_TRACE (cut);
        NoteEventList untouched;
        untouched.Insert (makeNote (1.0f, 38, 1.0f, 1.0f));
        const auto stamp = untouched.changeStamp.load();

        // Even cuts hide the length and odd ones show it, which covers both ways of failing
        // without a second loop.
        TestStream in (stored.getData(), cut, cut % 2 == 0);
        EXPECT_FALSE (readNoteEventList (in, untouched));
        ASSERT_EQ (untouched.notes.size(), 1u);
        EXPECT_EQ (untouched.notes[0]->note, 38);
        EXPECT_EQ (untouched.changeStamp.load(), stamp);
    }

    juce::MemoryOutputStream none;
    // A null list is written as a bare count of 0, which is 8 bytes, and reads back as an empty
    // list without an error.
    ASSERT_TRUE (writeNoteEventList (nullptr, none));
    EXPECT_EQ (none.getDataSize(), 8u);
    juce::MemoryInputStream in (none.getData(), none.getDataSize(), false);
    NoteEventList empty;
    EXPECT_TRUE (readNoteEventList (in, empty));
    EXPECT_TRUE (empty.notes.empty());
}

TEST_F (StoredAnalysisResultsTest, ANoteCountKeepsOnlyItsLow32Bits)
{
    // Streams have always been read this way; a count of 2^32 + 1 means one note.
    juce::MemoryOutputStream out;
    // The stream holds a single note of 17 bytes, so a reader that used all 64 bits would run out
    // of data and fail.
    out.writeInt64 ((juce::int64 (1) << 32) + 1);
    out.writeFloat (1.0f);
    out.writeFloat (2.0f);
    out.writeByte (38);
    out.writeFloat (0.5f);
    out.writeFloat (0.25f);

    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    NoteEventList list;
    ASSERT_TRUE (readNoteEventList (in, list));
    ASSERT_EQ (list.notes.size(), 1u);
    EXPECT_EQ (list.notes[0]->note, 38);
    EXPECT_EQ (list.notes[0]->onsetProbability, 0.25f);
}

// Regression: a stored time that is no number reached playback, where llround gave INT64_MIN and
// the note's sample offset overflowed on the audio thread.
TEST_F (StoredAnalysisResultsTest, DamagedNotesAreLeftOutAndDamagedTimesOrActivationsRefuseTheBlock)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();
    using Damage = std::function<void (Results&)>;
    // The front note is the first one inserted, with start 0, pitch 36 and velocity 0.1. The
    // reference lets a case change it in place.
    const auto firstNote = [] (Results& r) -> NoteEvent& { return *r.notes->notes.front(); };

    // logged: a note left out, or a velocity held to 0..1 (a stored 3.4e38 reached every reader).
    struct Case { const char* what; Damage damage; bool refused; size_t notesLeft; bool logged; std::optional<float> firstVelocity = {}; };
    // A note with an unusable time, velocity or probability costs only itself, so 12 become 11; a
    // finite velocity out of range is limited and the note stays. A bad activation or overall
    // value refuses the whole block. The case beyond any take moves start and end together, so
    // their order stays right and only the size is wrong. Activations are damaged in "onset" and
    // "velocity" because layout 7 keeps those as floats, while a byte block would turn NaN into 0.
    const Case cases[] = {
        { "nothing damaged",                    [] (Results&) {}, false, 12, false },
        { "a start that is no number",          [&] (Results& r) { firstNote (r).startTime = nan; }, false, 11, true },
        { "an end at infinity",                 [&] (Results& r) { firstNote (r).endTime = inf; }, false, 11, true },
        { "a start beyond any take",            [&] (Results& r) { firstNote (r).startTime = 1.0e30f; firstNote (r).endTime = 2.0e30f; }, false, 11, true },
        { "an end before its start",            [&] (Results& r) { firstNote (r).endTime = firstNote (r).startTime - 0.5f; }, false, 11, true },
        { "a velocity that is no number",       [&] (Results& r) { firstNote (r).velocity = nan; }, false, 11, true },
        { "a velocity of 3.4e38",               [&] (Results& r) { firstNote (r).velocity = 3.4e38f; }, false, 12, true, 1.0f },
        { "a velocity just above 1",            [&] (Results& r) { firstNote (r).velocity = 1.0000001f; }, false, 12, true, 1.0f },
        { "a negative velocity",                [&] (Results& r) { firstNote (r).velocity = -0.5f; }, false, 12, true, 0.0f },
        { "velocities of 0 and 1",              [&] (Results& r) { firstNote (r).velocity = 0.0f; r.notes->notes.back()->velocity = 1.0f; }, false, 12, false },
        { "an onset probability at infinity",   [&] (Results& r) { firstNote (r).onsetProbability = -inf; }, false, 11, true },
        { "an onset activation that is no number", [] (Results& r) { r.activations["onset"]->data[5] = nan; }, true, 0, true },
        { "a velocity activation at infinity",  [] (Results& r) { r.activations["velocity"]->data[0] = inf; }, true, 0, true },
        { "a song start that is no number",     [] (Results& r) { r.songStart = std::nan (""); }, true, 0, true },
        { "a source end at infinity",           [] (Results& r) { r.sourceEnd = HUGE_VAL; }, true, 0, true },
        { "a duration beyond any take",         [] (Results& r) { r.duration = 1.0e300; }, true, 0, true },
        { "a sensitivity that is no number",    [] (Results& r) { r.sensitivity = nan; }, true, 0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        log.lines.clear();
        auto stored = makeDrumResults();
        c.damage (*stored);

        // written expects success, so the writer has to let the damage through; dealing with it is
        // the reader's part.
        const auto results = read (written (stored), 7);

        if (c.refused)
        {
            EXPECT_EQ (results, nullptr);
            EXPECT_EQ (log.lines, juce::StringArray ("ERROR Reading ARA saved data!"));
            // There is no result to look into, and notesLeft has no meaning for a refused block.
            continue;
        }

        ASSERT_NE (results, nullptr);
        EXPECT_EQ (results->notes->notes.size(), c.notesLeft);
        EXPECT_EQ (log.lines.size(), c.logged ? 1 : 0) << log.lines.joinIntoString ("\n");

        for (const auto& n : results->notes->notes)
        {
            EXPECT_TRUE (std::isfinite (n->startTime) && std::isfinite (n->endTime) && n->endTime >= n->startTime);
            // A NaN fails both comparisons, so this needs no separate isfinite test.
            EXPECT_TRUE (n->velocity >= 0.0f && n->velocity <= 1.0f) << n->velocity;
            EXPECT_TRUE (std::isfinite (n->onsetProbability));
        }

        if (c.firstVelocity.has_value())
        {
            // A limited note keeps its place at the front. Had it been dropped, the next note with
            // a velocity of 0.17 would be found here.
            EXPECT_EQ (results->notes->notes.front()->velocity, *c.firstVelocity);
        }
    }
}
