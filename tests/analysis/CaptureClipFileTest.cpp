#include "analysis/CaptureClipFile.h"

#include "common/ScopedLogCapture.h"
#include "common/TestHome.h"
#include "common/WavBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

TEST (CaptureClipFile, StoredNamesNeverLeaveTheCaptureFolder)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("captures");

    struct Case { const char* name; const char* expected; };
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

    EXPECT_EQ (CaptureClipFile::resolve (juce::File(), "take.wav"), juce::File());
}

namespace
{
/** A capture as the plug-in writes it: 16-bit stereo at 48 kHz, 4,800 frames. */
juce::MemoryBlock captureBytes()
{
    juce::MemoryBlock bytes;
    {
        auto* stream = new juce::MemoryOutputStream (bytes, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream, 48000.0, 2, 16, {}, 0));
        juce::AudioBuffer<float> audio (2, 4800);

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
    const auto format = [] (const juce::MemoryBlock& b) { return chunkAt (b, "fmt ") + 8; };
    const auto data = [] (const juce::MemoryBlock& b) { return chunkAt (b, "data"); };

    struct Case { const char* what; Edit edit; bool opens; int64_t frames; bool cut; };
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
                                                             b.append (list, sizeof (list)); put32 (b, 4, (int64_t) b.getSize() - 8); }, false, 0, false },
        { "not a WAV",                        [] (auto& b) { b[0] = 'X'; }, false, 0, false },
        { "a data chunk claiming 1 GiB",      [&] (auto& b) { put32 (b, data (b) + 4, 1 << 30); }, true, 4800, true },
        { "a data chunk claiming less",       [&] (auto& b) { put32 (b, data (b) + 4, 400); }, true, 100, false },
        { "a file cut inside its data",       [] (auto& b) { b.setSize (b.getSize() - 401); }, true, 4699, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto bytes = captureBytes();
        c.edit (bytes);
        const auto file = temp.folder.getChildFile ("Zantic_take.wav");
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        zantic::test::ScopedLogCapture log;
        const auto reader = CaptureClipFile::openReader (formats, file);
        ASSERT_EQ (reader != nullptr, c.opens);
        EXPECT_EQ (log.getLines().isEmpty(), c.opens && ! c.cut) << log.getLines().joinIntoString ("\n");

        if (reader == nullptr)
            continue;

        EXPECT_EQ (reader->lengthInSamples, c.frames);

        // The whole claimed length reads, and the last frame holds the file's last samples.
        juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
        ASSERT_TRUE (reader->read (&audio, 0, audio.getNumSamples(), 0, true, true));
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
    constexpr size_t riffSize = 20, dataSize = 28;
    const auto rf64 = zantic::test::asRf64 (captureBytes(), 4);
    const auto ds64 = [] (const juce::MemoryBlock& b) { juce::MemoryBlock c (b.begin() + chunkAt (b, "ds64"), 36); return c; };

    // The smallest files that showed it: a ds64 chunk and nothing else, or with a format and data chunk.
    juce::MemoryBlock bare ("RF64\xff\xff\xff\xffWAVEds64", 16);
    bare.append ("\x1c\0\0\0", 4);
    bare.append (juce::MemoryBlock (28, true).getData(), 28);
    put64 (bare, riffSize, int64Max);

    using Edit = std::function<void (juce::MemoryBlock&)>;
    struct Case { const char* what; juce::MemoryBlock start; Edit edit; bool opens; int64_t frames; };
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
        auto bytes = c.start;
        c.edit (bytes);
        const auto file = temp.folder.getChildFile ("Zantic_take.wav");
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        zantic::test::ScopedLogCapture log;
        const auto reader = CaptureClipFile::openReader (formats, file);
        ASSERT_EQ (reader != nullptr, c.opens) << log.getLines().joinIntoString ("\n");

        if (reader == nullptr)
        {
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
