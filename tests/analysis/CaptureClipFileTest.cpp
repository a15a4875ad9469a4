/*
 * Checks how stored capture names become files in the capture folder, and how the checked WAV
 * reader treats good, damaged and hostile files. The table tests take the bytes of a valid
 * capture, change or add a chunk, write the result to a temporary folder and open it, then compare
 * length, samples and log lines with what the case expects. The last test instead generates seeded
 * random WAV files in memory and compares the checked reader with JUCE's own. Both kinds share the
 * byte helpers, which rely on the little-endian RIFF layout of a four-byte id, a four-byte size
 * and the content.
 */
#include "analysis/CaptureClipFile.h"

#include "common/ScopedLogCapture.h"
#include "common/TestHome.h"
#include "common/WavBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

TEST (CaptureClipFile, StoredNamesNeverLeaveTheCaptureFolder)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("captures");

    struct Case { const char* name; const char* expected; };
    // Only the part after the last separator of either kind is kept. Where that part is empty, "."
    // or "..", no file can be meant and the result is an empty File.
    const Case cases[] = {
        { "Zantic_take1.wav",              "Zantic_take1.wav" },
        { "../../etc/passwd",              "passwd" },
        { "..\\..\\Windows\\win.ini",      "win.ini" },
        { "/abs/path/take2.wav",           "take2.wav" },
        { "C:\\Captures\\take3.wav",       "take3.wav" },
        { "mixed/..\\take4.wav",           "take4.wav" },
        // A leading "~" would make the name a home folder rather than a child of the capture folder.
        { "~",                             "~" },
        { "~root",                         "~root" },
        { "~no-such-user.wav",             "~no-such-user.wav" },
        { "..",                            nullptr },
        { "sub/..",                        nullptr },
        { "sub\\.",                        nullptr },
        { "folder/",                       nullptr },
        { "",                              nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = CaptureClipFile::resolve (folder, c.name);

        if (c.expected == nullptr)
        {
            EXPECT_EQ (file, juce::File());
        }
        else
        {
            EXPECT_EQ (file.getParentDirectory(), folder);
            EXPECT_EQ (file.getFileName(), juce::String (c.expected));
        }
    }

    // Without a capture folder even a good name gives no file.
    EXPECT_EQ (CaptureClipFile::resolve (juce::File(), "take.wav"), juce::File());
}

namespace
{
/** A capture as the plug-in writes it: 16-bit stereo at 48 kHz, 4,800 frames; with the
    metadata given, as JUCE's writer writes it. */
juce::MemoryBlock captureBytes (const juce::StringPairArray& metadata = {})
{
    // The inner scope destroys the writer before the bytes are returned. Only then is the header
    // final and the block trimmed to what was written.
    juce::MemoryBlock bytes;
    {
        // The writer takes ownership of the stream.
        auto* stream = new juce::MemoryOutputStream (bytes, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream, 48000.0, 2, 16, metadata, 0));
        juce::AudioBuffer<float> audio (2, 4800);
        audio.clear();

        // The value goes to the left channel in even frames and to the right in odd ones, with
        // zero in the other channel. A read that is off by one frame or swaps channels therefore
        // gives 0 where 0.25 is expected.
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (i % 2, i, 0.25f);

        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    return bytes;
}

using zantic::test::chunkAt;
using zantic::test::put16;
using zantic::test::put32;
using zantic::test::put64;
using zantic::test::riffChunk;
using zantic::test::withChunk;
} // namespace

// Regression: one header byte of a capture changed (2,881 channels) made JUCE's reader compute no
// frames per pass and loop for ever on the analysis thread; a data chunk claiming 1 GiB on a small
// file took half a minute and 6 GB to read.
TEST (CaptureClipFile, AHeaderACaptureCannotHaveIsRefusedAndAClaimBeyondTheFileIsCut)
{
    zantic::test::ScopedTempFolder temp;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    using Edit = std::function<void (juce::MemoryBlock&)>;
    // Gives the offset of the chunk's content, past id and size. From there the channel count is
    // at 2, the sample rate at 4, the block size at 12 and the bits per sample at 14.
    const auto format = [] (const juce::MemoryBlock& b) { return chunkAt (b, "fmt ") + 8; };
    // Gives the offset of the chunk's id, so the size field lies 4 bytes further on.
    const auto data = [] (const juce::MemoryBlock& b) { return chunkAt (b, "data"); };

    // frames is the length expected of a reader that opens, and cut tells whether the claimed data
    // ran past the end of the file.
    struct Case { const char* what; Edit edit; bool opens; int64_t frames; bool cut; };
    // Frames take 4 bytes, so the capture holds 19,200 bytes of samples. A claim of 400 bytes
    // gives 100 frames, and losing 401 bytes leaves 18,799, which is 4,699 whole frames and a rest
    // that is dropped. Where a case changes the block size to match, as with 33 channels of 2
    // bytes making 66, the other field is the only thing wrong.
    const Case cases[] = {
        { "the capture as written",           [] (auto&) {}, true, 4800, false },
        { "2,881 channels",                   [&] (auto& b) { put16 (b, format (b) + 2, 2881); }, false, 0, false },
        { "32,767 channels, block size to match", [&] (auto& b) { put16 (b, format (b) + 2, 32767); put16 (b, format (b) + 12, 65534); }, false, 0, false },
        { "33 channels, block size to match", [&] (auto& b) { put16 (b, format (b) + 2, 33); put16 (b, format (b) + 12, 66); }, false, 0, false },
        { "a block size that disagrees",      [&] (auto& b) { put16 (b, format (b) + 12, 6); }, false, 0, false },
        { "12 bits",                          [&] (auto& b) { put16 (b, format (b) + 14, 12); put16 (b, format (b) + 12, 3); }, false, 0, false },
        { "a sample rate of 100 Hz",          [&] (auto& b) { put32 (b, format (b) + 4, 100); }, false, 0, false },
        { "a second format chunk",            [&] (auto& b) { juce::MemoryBlock f (b.begin() + chunkAt (b, "fmt "), 24); b.insert (f.getData(), 24, data (b)); }, false, 0, false },
        { "a list running past the end",      [] (auto& b) { const char list[] = { 'L', 'I', 'S', 'T', 0, 0, 0, 0x40, 'a', 'd', 't', 'l' };
                                                             // The RIFF size is brought up to date, so that the
                                                             // list's own size, 1 GiB with 4 bytes present, is
                                                             // the only false claim.
                                                             b.append (list, sizeof (list)); put32 (b, 4, (int64_t) b.getSize() - 8); }, true, 4800, false },
        { "not a WAV",                        [] (auto& b) { b[0] = 'X'; }, false, 0, false },
        { "a data chunk claiming 1 GiB",      [&] (auto& b) { put32 (b, data (b) + 4, 1 << 30); }, true, 4800, true },
        { "a data chunk claiming less",       [&] (auto& b) { put32 (b, data (b) + 4, 400); }, true, 100, false },
        { "a file cut inside its data",       [] (auto& b) { b.setSize (b.getSize() - 401); }, true, 4699, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from fresh bytes, so edits do not add up.
        auto bytes = captureBytes();
        c.edit (bytes);
        const auto file = temp.folder.getChildFile ("Zantic_take.wav");
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        zantic::test::ScopedLogCapture log;
        const auto reader = CaptureClipFile::openReader (formats, file);
        ASSERT_EQ (reader != nullptr, c.opens);
        // The log stays empty only for a file opened at its full claimed length. Both a refusal
        // and a cut have to leave a line.
        EXPECT_EQ (log.getLines().isEmpty(), c.opens && ! c.cut) << log.getLines().joinIntoString ("\n");

        if (reader == nullptr)
            continue;

        EXPECT_EQ (reader->lengthInSamples, c.frames);

        // The whole claimed length reads, and the last frame holds the file's last samples.
        juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
        ASSERT_TRUE (reader->read (&audio, 0, audio.getNumSamples(), 0, true, true));
        // The channel follows from the frame's parity. With 4,699 frames the last index is 4,698,
        // which is even, so the left channel holds the value; with 100 frames it is index 99 and
        // the right.
        EXPECT_EQ (audio.getSample ((audio.getNumSamples() - 1) % 2, audio.getNumSamples() - 1), 0.25f);
    }
}

// Regression: ds64 sizes near INT64_MAX overflowed the checked reader's sums (undefined
// behaviour), and a data size of INT64_MAX reached JUCE's reader, whose own sum overflows too.
TEST (CaptureClipFile, AnRf64FileIsReadAndSizesNoFileCanHaveAreRefused)
{
    zantic::test::ScopedTempFolder temp;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    constexpr auto int64Max = (uint64_t) std::numeric_limits<int64_t>::max();
    // The RF64 header takes 12 bytes and the ds64 chunk's id and size 8 more, so its content
    // starts at 20 with the 64-bit RIFF size, followed at 28 by the data size.
    constexpr size_t riffSize = 20, dataSize = 28;
    const auto rf64 = zantic::test::asRf64 (captureBytes(), 4);
    // Copies the whole chunk, 8 bytes of header and 28 of content, to be inserted a second time.
    const auto ds64 = [] (const juce::MemoryBlock& b) { juce::MemoryBlock c (b.begin() + chunkAt (b, "ds64"), 36); return c; };

    // The smallest files that showed it: a ds64 chunk and nothing else, or with a format and data chunk.
    juce::MemoryBlock bare ("RF64\xff\xff\xff\xffWAVEds64", 16);
    // The length is passed because the bytes hold zeros. 0x1c is 28, the size of the content
    // appended next, which makes 48 bytes in all.
    bare.append ("\x1c\0\0\0", 4);
    bare.append (juce::MemoryBlock (28, true).getData(), 28);
    put64 (bare, riffSize, int64Max);

    using Edit = std::function<void (juce::MemoryBlock&)>;
    struct Case { const char* what; juce::MemoryBlock start; Edit edit; bool opens; int64_t frames; };
    // The RIFF size counts from byte 8, so INT64_MAX - 7 is the smallest one whose end no longer
    // fits a signed 64-bit integer. INT64_MAX + 9 turns negative when read as signed. A size of 1
    // TiB is far beyond the file but fits, so it is cut rather than refused.
    const Case cases[] = {
        { "the capture as RF64",                       rf64, [] (auto&) {}, true, 4800 },
        { "48 bytes, a RIFF size of INT64_MAX",        bare, [] (auto&) {}, false, 0 },
        { "a RIFF size of INT64_MAX",                  rf64, [] (auto& b) { put64 (b, riffSize, int64Max); }, false, 0 },
        { "a RIFF size of INT64_MAX - 7",              rf64, [] (auto& b) { put64 (b, riffSize, int64Max - 7); }, false, 0 },
        { "a RIFF size past 2^63",                     rf64, [] (auto& b) { put64 (b, riffSize, int64Max + 9); }, false, 0 },
        { "a data size of INT64_MAX",                  rf64, [] (auto& b) { put64 (b, dataSize, int64Max); }, false, 0 },
        { "a data size of INT64_MAX - 44",             rf64, [] (auto& b) { put64 (b, dataSize, int64Max - 44); }, false, 0 },
        { "a data size of 2^64 - 1",                   rf64, [] (auto& b) { put64 (b, dataSize, ~(uint64_t) 0); }, false, 0 },
        { "a second ds64 chunk",                       rf64, [&] (auto& b) { const auto c = ds64 (b); b.insert (c.getData(), c.getSize(), chunkAt (b, "fmt ")); }, false, 0 },
        { "a RIFF size of 1 TiB: read to the file's end", rf64, [] (auto& b) { put64 (b, riffSize, (uint64_t) 1 << 40); }, true, 4800 },
        { "a data size of 1 TiB: cut to the file",    rf64, [] (auto& b) { put64 (b, dataSize, (uint64_t) 1 << 40); }, true, 4800 },
        { "a data size of 400",                        rf64, [] (auto& b) { put64 (b, dataSize, 400); }, true, 100 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A copy, since the starting bytes are shared between cases and const.
        auto bytes = c.start;
        c.edit (bytes);
        const auto file = temp.folder.getChildFile ("Zantic_take.wav");
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        zantic::test::ScopedLogCapture log;
        const auto reader = CaptureClipFile::openReader (formats, file);
        ASSERT_EQ (reader != nullptr, c.opens) << log.getLines().joinIntoString ("\n");

        if (reader == nullptr)
        {
            // Exactly one line is expected, and the fatal check keeps the index below within
            // range.
            ASSERT_EQ (log.getLines().size(), 1);
            EXPECT_TRUE (log.getLines()[0].contains ("cannot be read: ")) << log.getLines()[0];
            continue;
        }

        EXPECT_EQ (reader->lengthInSamples, c.frames);
        juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
        ASSERT_TRUE (reader->read (&audio, 0, audio.getNumSamples(), 0, true, true));
        EXPECT_EQ (audio.getSample ((audio.getNumSamples() - 1) % 2, audio.getNumSamples() - 1), 0.25f);
    }
}

namespace
{
juce::MemoryBlock textBytes (const juce::String& text)
{
    // The byte count leaves out the terminating zero.
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

/** Bytes as written, zeros and all. */
template <size_t n>
juce::MemoryBlock rawBytes (const char (&text)[n])
{
    // Drops only the terminator the compiler adds to a literal. Zeros inside the text stay, which
    // a constructor that looks for the end of a string would lose.
    return { text, n - 1 };
}

juce::MemoryBlock repeated (const char* text, int times)
{
    return textBytes (juce::String::repeatedString (text, times));
}

/** A LIST chunk of its type and the chunks inside it. */
juce::MemoryBlock listChunk (const char* type, const juce::MemoryBlock& chunks)
{
    // A list's content starts with its four-character type, and the inner chunks follow directly.
    juce::MemoryBlock body (type, 4);
    body.append (chunks.getData(), chunks.getSize());
    return riffChunk ("LIST", body);
}

/** n label chunks as a cue list's text holds them, empty ones with no room for their cue id. */
juce::MemoryBlock labels (int n, bool empty)
{
    juce::MemoryBlock chunks;

    for (int i = 0; i < n; ++i)
    {
        // A label's content is a four-byte cue id and then its text. The empty kind has a size of
        // 0, so not even the id is there.
        const auto label = empty ? riffChunk ("labl", {}) : riffChunk ("labl", rawBytes ("\x01\0\0\0" "cue"));
        chunks.append (label.getData(), label.getSize());
    }

    return listChunk ("adtl", chunks);
}

/** The capture as JUCE's writer writes it with every kind of metadata it knows. */
juce::MemoryBlock captureWithWrittenMetadata()
{
    auto values = juce::WavAudioFormat::createBWAVMetadata ("a take", "Zantic", "ref", juce::Time (2020, 1, 2, 3, 4), 0, "coding");
    values.set (juce::WavAudioFormat::riffInfoTitle, "Title");
    values.set (juce::WavAudioFormat::aswgVersion, "3.01");
    values.set (juce::WavAudioFormat::aswgProject, "Project");
    values.set (juce::WavAudioFormat::internationalStandardRecordingCode, "AA6Q72000047");
    values.set (juce::WavAudioFormat::acidBeats, "4");
    // JUCE's writer finds labels by numbered keys, starting at 0 and going up to this count.
    values.set ("NumCueLabels", "1");
    values.set ("CueLabel0Identifier", "1");
    values.set ("CueLabel0Text", "hit");
    values.set ("NumSampleLoops", "0");
    values.set ("MidiUnityNote", "60");
    return captureBytes (values);
}
} // namespace

// Regression: an iXML or axml chunk of 50,000 nested elements overflowed the stack in JUCE's XML
// parser while JUCE's reader was being made (SIGSEGV in the analysis, the overview and the
// transcribe tool), and a LIST of empty labels had JUCE's reader read the rest of the file again
// for each of them. Nothing the plug-in reads lives in those chunks.
TEST (CaptureClipFile, MetadataIsNeverReadAndTheAudioBesideItReads)
{
    zantic::test::ScopedTempFolder temp;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    const auto deep = zantic::test::nestedElements (50000);
    const auto deepWithAttributes = zantic::test::nestedElements (50000, "<a x=\"1\">");

    struct Case { const char* what; juce::MemoryBlock chunk; };
    const Case cases[] = {
        { "an iXML chunk of 50,000 nested elements",     riffChunk ("iXML", deep) },
        { "an axml chunk of 50,000 nested elements",     riffChunk ("axml", deep) },
        { "an iXML chunk nested with attributes",        riffChunk ("iXML", deepWithAttributes) },
        { "an iXML chunk JUCE would read",               riffChunk ("iXML", textBytes ("<BWFXML><ASWGversion>3.01</ASWGversion></BWFXML>")) },
        { "a LIST of 1,000 empty labels",                labels (1000, true) },
        { "a LIST of 1,000 labels",                      labels (1000, false) },
        { "a LIST of text",                              listChunk ("INFO", riffChunk ("INAM", textBytes ("name"))) },
        { "a bext chunk",                                riffChunk ("bext", repeated ("d", 602)) },
        { "an acid chunk",                               riffChunk ("acid", rawBytes ("\x01\0\0\0\x3c\0\0\0\0\0\0\0\x04\0\0\0\x04\0\x04\0\0\0\xf0\x42")) },
        { "a track chunk",                               riffChunk ("Trkn", textBytes ("loop")) },
    };

    const auto plain = captureBytes();
    const auto written = captureWithWrittenMetadata();
    // Makes sure the writer really produced metadata chunks, as the first input would otherwise
    // prove nothing.
    ASSERT_GT (chunkAt (written, "bext"), 0u);
    ASSERT_LT (chunkAt (written, "iXML"), written.getSize());

    struct Input { juce::String what; juce::MemoryBlock bytes; };
    // With ten chunks in two places each, this comes to 21 inputs. A chunk before the data moves
    // the samples within the file; one after it must not be taken for samples.
    std::vector<Input> inputs { { "JUCE's writer's metadata", written } };

    for (const auto& c : cases)
        for (const auto beforeData : { true, false })
            inputs.push_back ({ juce::String (c.what) + (beforeData ? " before the data" : " after the data"), withChunk (plain, c.chunk, beforeData) });

    // What the capture's own format chunk puts there.
    const auto file = temp.folder.getChildFile ("Zantic_take.wav");
    ASSERT_TRUE (file.replaceWithData (plain.getData(), plain.getSize()));
    const auto plainMetadata = CaptureClipFile::openReader (formats, file)->metadataValues;

    for (const auto& f : inputs)
    {
        SCOPED_TRACE (f.what);
        ASSERT_TRUE (file.replaceWithData (f.bytes.getData(), f.bytes.getSize()));

        zantic::test::ScopedLogCapture log;
        const auto reader = CaptureClipFile::openReader (formats, file);
        ASSERT_NE (reader, nullptr);
        EXPECT_TRUE (log.getLines().isEmpty()) << log.getLines().joinIntoString ("\n");
        // Equal to the plain capture's values, so the added chunk has contributed no entry.
        EXPECT_EQ (reader->metadataValues, plainMetadata) << reader->metadataValues.getDescription();
        ASSERT_EQ (reader->lengthInSamples, 4800);

        juce::AudioBuffer<float> audio (2, 4800);
        ASSERT_TRUE (reader->read (&audio, 0, 4800, 0, true, true));
        EXPECT_EQ (audio.getSample (0, 0), 0.25f);
        EXPECT_EQ (audio.getSample (1, 4799), 0.25f);
        // Frame 4,799 is odd, so its left sample is zero. Together with the two checks above this
        // shows that the audio has not shifted.
        EXPECT_EQ (audio.getSample (0, 4799), 0.0f);
    }
}

namespace
{
/** A seeded WAV file: any of JUCE's sample formats, RIFF or RF64, with chunks JUCE reads or skips
    before, between and after the format and the data, claims shorter or longer than the data,
    and now and then one thing a damaged file has. None holds what makes JUCE's own reader crash
    or loop (deep XML, a list past the file's end), so that reader can be asked too. */
struct GeneratedWav
{
    juce::MemoryBlock bytes;
    // A damaged file may be refused, but it need not be. A file without the mark has to open.
    bool damaged = false;
    int64_t framesInFile = 0;   // whole frames from the data chunk's start to the file's end
};

// Builds the file from the inside out: format fields, samples, the chunks around them, then the
// header, whose sizes depend on the rest. All choices come from the one generator, so an added or
// removed draw changes everything generated after it.
GeneratedWav generateWav (std::mt19937& random)
{
    GeneratedWav wav;
    // A plain remainder is used because the results of std::uniform_int_distribution differ
    // between standard libraries, while those of mt19937 are fixed. The same seed thus gives the
    // same files everywhere.
    const auto pick = [&random] (int n) { return (int) (random() % (uint32_t) n); };
    const auto chance = [&pick] (int percent) { return pick (100) < percent; };
    // Decides whether a fault goes in and remembers it. The mark is only ever set, so a later draw
    // without a fault does not clear it.
    const auto damage = [&] (int percent) { const auto d = chance (percent); wav.damaged = wav.damaged || d; return d; };

    const int channelChoices[] = { 1, 2, 3, 4, 6, 8, 32 }, bitChoices[] = { 8, 16, 24, 32 };
    const int rateChoices[] = { 8000, 22050, 44100, 48000, 96000, 192000, 768000 };

    auto channels = channelChoices[pick (7)];
    const auto bits = bitChoices[pick (4)];
    auto rate = rateChoices[pick (7)];
    const auto isFloat = bits == 32 && chance (50);
    const auto extensible = chance (30);
    // An extensible format puts its own tag here and tells integer from float samples in the
    // sub-format further on.
    auto tag = extensible ? 0xfffe : isFloat ? 3 : 1;

    if (damage (3)) channels = chance (50) ? 0 : 33;
    if (damage (3)) rate = chance (50) ? 100 : 800000;
    if (damage (3)) tag = chance (50) ? 2 : 0x674f;   // ADPCM, Vorbis

    // Computed after the channel count may have been damaged, so 33 channels come with a block
    // size that agrees. Two channels of 24 bits, for example, give 6 bytes.
    auto blockAlign = channels * bits / 8;

    // Now the block size no longer agrees with channels and bits, independently of the other
    // faults.
    if (damage (3)) blockAlign += 1;

    juce::MemoryBlock format (16, true);
    put16 (format, 0, tag);
    put16 (format, 2, channels);
    put32 (format, 4, rate);
    put32 (format, 8, (int64_t) rate * blockAlign);
    put16 (format, 12, blockAlign);
    put16 (format, 14, bits);

    if (extensible)
    {
        const uint8_t guidTail[] = { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        format.setSize (40, true);
        // The size of the extension, counted from byte 18: 40 - 18 is 22.
        put16 (format, 16, 22);
        put16 (format, 18, bits);
        // The speaker mask has one bit per channel, so 6 channels give 63. Only 18 positions are
        // defined, which caps it for 32 channels. Zero assigns no positions.
        put32 (format, 20, chance (50) ? 0 : (int64_t) ((1u << std::min (channels, 18)) - 1));
        // The 16-byte sub-format starts at 24. Its first four bytes name the sample kind, and the
        // other twelve are the fixed tail copied to 28.
        put32 (format, 24, isFloat ? 3 : 1);
        format.copyFrom (guidTail, 28, sizeof (guidTail));

        if (damage (3))
            format.setSize (39);   // too short for its kind
        else if (chance (10))
            format.setSize (48, true);
    }
    else if (chance (20))
    {
        format.setSize (chance (50) ? 18 : 17, true);   // a cbSize, an odd length
    }

    const auto frames = pick (300);
    // Up to 299 frames and possibly none. Random bytes may form any bit pattern, including NaN in
    // 32-bit float files.
    juce::MemoryBlock samples ((size_t) (frames * std::max (blockAlign, 0)));

    for (size_t i = 0; i < samples.getSize(); ++i)
        samples[i] = (char) random();

    // JUCE's reader stops at an empty chunk of a kind it does not know.
    const auto unknown = [&] (const char* id, int maxBytes)
    {
        juce::MemoryBlock b ((size_t) pick (maxBytes + 1));

        for (auto& c : b)
            c = (char) random();

        // An empty chunk counts as damage because of that stop, which may come before the format
        // or the data is found.
        wav.damaged = wav.damaged || b.isEmpty();
        return riffChunk (id, b);
    };
    const auto metadata = [&]
    {
        switch (pick (8))
        {
            case 0:  return unknown ("JUNK", 40);
            case 1:  return listChunk ("INFO", riffChunk ("INAM", textBytes ("take")));
            case 2:  return riffChunk ("bext", repeated ("d", 602));
            case 3:  return riffChunk ("iXML", textBytes ("<BWFXML><ASWGversion>3.01</ASWGversion></BWFXML>"));
            case 4:  return labels (1 + pick (5), false);
            case 5:  return riffChunk ("fact", rawBytes ("\x10\0\0\0"));
            case 6:  return riffChunk ("cue ", rawBytes ("\x01\0\0\0\x01\0\0\0\0\0\0\0data\0\0\0\0\0\0\0\0\x10\0\0\0"));
            default: return unknown ("abcd", 8);
        }
    };
    const auto someMetadata = [&]
    {
        juce::MemoryBlock chunks;

        // Runs as often as the number drawn, so zero, one or two chunks are added.
        for (int i = pick (3); --i >= 0;)
        {
            const auto c = metadata();
            chunks.append (c.getData(), c.getSize());
        }

        return chunks;
    };

    const auto rf64 = chance (25);
    // What the data chunk says it holds. A wrong claim is not marked as damage, because the reader
    // is expected to open the file all the same and cut a claim that is too long.
    auto claim = (int64_t) samples.getSize();

    if (chance (10)) claim = claim / 2;
    else if (chance (10)) claim += 1 + pick (1000);

    juce::MemoryBlock dataChunk ("data\0\0\0\0", 8);
    // In an RF64 file the 32-bit size holds only this marker, and the real size is in the ds64
    // chunk.
    put32 (dataChunk, 4, rf64 ? 0xffffffff : claim);
    dataChunk.append (samples.getData(), samples.getSize());

    // RIFF chunks start at even offsets. The literal's own terminator serves as the padding byte,
    // which the chunk's size does not count.
    if (samples.getSize() % 2 != 0)
        dataChunk.append ("", 1);

    const auto formatChunk = riffChunk ("fmt ", format);
    const auto dataFirst = damage (2);
    // 12 bytes for RIFF or RF64, size and WAVE, plus 36 for the ds64 chunk in an RF64 file.
    const auto header = (size_t) (rf64 ? 48 : 12);
    juce::MemoryBlock body;
    size_t dataStart = 0;

    const auto append = [&body] (const juce::MemoryBlock& part) { body.append (part.getData(), part.getSize()); };

    append (someMetadata());
    append (dataFirst ? dataChunk : formatChunk);
    append (someMetadata());
    // With the format first, this is the file offset of the first sample: header, body so far, and
    // the data chunk's id and size. It has to be taken before the chunk is appended.
    dataStart = header + body.getSize() + 8;
    append (dataFirst ? formatChunk : dataChunk);

    // A file cut inside its data has nothing after it.
    const auto cut = ! dataFirst && chance (10) ? pick ((int) samples.getSize() + 1) : -1;
    const auto after = cut < 0 ? someMetadata() : juce::MemoryBlock();
    body.append (after.getData(), after.getSize());

    // The data chunk is last in the body here, so removing it and adding back 8 + cut bytes keeps
    // its header and the first samples. With 400 bytes of samples and a cut of 100, the last 300
    // go.
    if (cut >= 0)
        body.setSize (body.getSize() - dataChunk.getSize() + 8 + (size_t) cut);

    // Counts everything after the first 8 bytes. It is taken after the cut, so it matches the file
    // unless the next line damages it.
    auto riffSize = (int64_t) (header - 8 + body.getSize());

    if (damage (3)) riffSize = chance (50) ? (int64_t) pick ((int) riffSize) : riffSize + 1 + pick (100);

    wav.bytes.setSize (header, true);
    wav.bytes.copyFrom (rf64 ? "RF64" : "RIFF", 0, 4);
    wav.bytes.copyFrom ("WAVE", 8, 4);

    if (rf64)
    {
        put32 (wav.bytes, 4, 0xffffffff);
        wav.bytes.copyFrom ("ds64", 12, 4);
        // 28 bytes are three 64-bit sizes and a 32-bit table length. The table length at 44 stays
        // zero from the fill above.
        put32 (wav.bytes, 16, 28);
        put64 (wav.bytes, 20, (uint64_t) riffSize);
        put64 (wav.bytes, 28, (uint64_t) claim);
        put64 (wav.bytes, 36, (uint64_t) (blockAlign > 0 ? claim / blockAlign : 0));
    }
    else
    {
        put32 (wav.bytes, 4, riffSize);
    }

    wav.bytes.append (body.getData(), body.getSize());

    // Runs to the end of the file and so includes padding and later chunks, which a data claim
    // that is too long also covers. The test takes the smaller of this and the claimed length.
    wav.framesInFile = blockAlign > 0 ? ((int64_t) wav.bytes.getSize() - (int64_t) dataStart) / blockAlign : 0;
    return wav;
}

/** Every sample of a reader's first frames, as JUCE's own conversion gives them. */
juce::AudioBuffer<float> readAll (juce::AudioFormatReader& reader, int64_t frames)
{
    juce::AudioBuffer<float> audio ((int) reader.numChannels, (int) frames);
    // A non-fatal check, since GoogleTest's fatal ones cannot be used in a function that returns a
    // value.
    EXPECT_TRUE (reader.read (&audio, 0, (int) frames, 0, true, true));
    return audio;
}

// Compares bytes rather than values, because the random float samples can be NaN, which is not
// equal even to itself. It also tells 0 from -0.
bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}
} // namespace

// The checked reader shows JUCE's reader only the format and the data: whatever it opens, JUCE's
// reader given the whole file opens too, as the same audio, cut where the file ends.
TEST (CaptureClipFile, OpensOnlyWhatJucesOwnReaderReadsAndReadsTheSameAudio)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::mt19937 random (89);
    int opened = 0, refusedAsDamaged = 0;
    constexpr int files = 3000;

    for (int i = 0; i < files; ++i)
    {
        const auto wav = generateWav (random);
        // The number and the first 96 bytes in hex, enough to show the header of a file that
        // fails.
        SCOPED_TRACE ("file " + std::to_string (i) + ": " + juce::String::toHexString (wav.bytes.getData(), (int) std::min<size_t> (wav.bytes.getSize(), 96)).toStdString());

        // The stream does not copy the bytes, so wav has to outlive both readers. The last
        // argument has the stream deleted if opening fails.
        std::unique_ptr<juce::AudioFormatReader> juces (juce::WavAudioFormat().createReaderFor (new juce::MemoryInputStream (wav.bytes, false), true));
        zantic::test::ScopedLogCapture log;
        const auto ours = CaptureClipFile::openReader (formats, std::make_unique<juce::MemoryInputStream> (wav.bytes, false), "Generated file");

        if (ours == nullptr)
        {
            // Refusing is allowed only for a file marked as damaged. The count below takes in just
            // those that JUCE's reader refuses too.
            EXPECT_TRUE (wav.damaged) << log.getLines().joinIntoString ("\n");
            refusedAsDamaged += juces == nullptr ? 1 : 0;
            continue;
        }

        ++opened;
        // The rule runs one way: what the checked reader opens JUCE's must open, while the reverse
        // is not required.
        ASSERT_NE (juces, nullptr);
        EXPECT_EQ (ours->sampleRate, juces->sampleRate);
        EXPECT_EQ (ours->numChannels, juces->numChannels);
        EXPECT_EQ (ours->bitsPerSample, juces->bitsPerSample);
        EXPECT_EQ (ours->usesFloatingPointData, juces->usesFloatingPointData);
        EXPECT_EQ (ours->getChannelLayout(), juces->getChannelLayout());
        // If 100 frames are present, 150 are claimed and the file ends after the space of 110,
        // then 110 are expected.
        ASSERT_EQ (ours->lengthInSamples, std::min<int64_t> (juces->lengthInSamples, wav.framesInFile));
        // Both readers are asked for the checked reader's length, so the buffers have the same
        // shape and JUCE's is not read past the end of the file.
        EXPECT_TRUE (sameBits (readAll (*ours, ours->lengthInSamples), readAll (*juces, ours->lengthInSamples)));
    }

    // Not a vacuous comparison: most files open, and damage is refused by both readers alike.
    EXPECT_GT (opened, files * 2 / 3);
    EXPECT_GT (refusedAsDamaged, 50);
}
