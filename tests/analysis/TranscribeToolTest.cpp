/*
 * Runs the transcription tool as a child process and judges it from outside, by its exit code, its
 * printed text and the CSV files it leaves. writeClicks makes a one-second WAV, echoModel supplies
 * a model whose answers follow from the click positions, and runTool starts the tool and collects
 * what it prints. The exit codes asserted are 0 for success, 2 for bad arguments, and 1 for input
 * that cannot be read or output that cannot be written. The tests share no files, so their order
 * does not matter.
 */
#include "common/TestHome.h"
#include "common/WavBytes.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <random>

namespace
{
    // Each test first asserts that this program exists, so a tool that was not built shows up as
    // that and not as a wrong exit code.
    const juce::File tool (ZANTIC_BINARY_DIR "/tools/transcribe/zantic_transcribe");

    juce::File echoModel()
    {
        return juce::File (ZANTIC_TEST_FIXTURES).getChildFile ("models/echo_frames.onnx");
    }

    /** A stereo 44.1 kHz file with quiet noise and full-scale clicks where the echo model reads
        the kick's onset (sample 512 f + 9), identical on both channels. */
    void writeClicks (const juce::File& file, std::initializer_list<int> kickFrames)
    {
        // One second holds 86.13 frames of 512 samples, so kick frames must lie in 0 to 86: frame
        // 86 puts its click at sample 44,041, while frame 87 would write at 44,553, past the end
        // of the buffer.
        juce::AudioBuffer<float> audio (2, 44100);
        // The fixed seed repeats the same noise on every run.
        std::mt19937 random (5);
        std::uniform_real_distribution<float> noise (-0.017f, 0.017f);

        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const auto v = noise (random);
            audio.setSample (0, i, v);
            audio.setSample (1, i, v);
        }

        for (auto f : kickFrames)
            for (int c = 0; c < 2; ++c)
                audio.setSample (c, 512 * f + 9, 1.0f);

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
        // At 32 bits JUCE writes floating-point samples, so a click is stored as exactly 1.0. The
        // writer takes over the stream only if it is created, hence the release after the null
        // check: on failure the unique_ptr still deletes the stream.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        // The writer is destroyed on return, which completes the WAV header and closes the file,
        // so callers can open it straight away.
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
    }

    // Returns the exit code, or -1 if the process did not start, which is none of the codes the
    // tests expect. ChildProcess captures standard output and standard error together by default,
    // so error messages land in output too.
    int runTool (const juce::StringArray& args, juce::String& output)
    {
        juce::ChildProcess process;
        juce::StringArray command (tool.getFullPathName());
        command.addArray (args);

        if (! process.start (command))
            return -1;

        // Read to the end before waiting: a child that filled the pipe would block on its next
        // write and not exit. The 60 s limit therefore counts only from the end of its output.
        output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        return (int) process.getExitCode();
    }
}

TEST (TranscribeTool, WritesNotesAndActivationsAsCsv)
{
    ASSERT_TRUE (tool.existsAsFile());
    zantic::test::ScopedTempFolder temp;
    const auto wav = temp.folder.getChildFile ("clicks.wav");
    writeClicks (wav, { 4, 30, 61 });

    const auto notes = temp.folder.getChildFile ("notes.csv");
    const auto activations = temp.folder.getChildFile ("activations.csv");
    juce::String output;
    ASSERT_EQ (runTool ({ "--model", echoModel().getFullPathName(), "--output", notes.getFullPathName(),
                          "--activations", activations.getFullPathName(), wav.getFullPathName() }, output), 0) << output;

    juce::StringArray lines;
    lines.addLines (notes.loadFileAsString().trim());
    ASSERT_EQ (lines.size(), 4) << notes.loadFileAsString();
    EXPECT_EQ (lines[0], "time,class,note,velocity,onset");

    const int frames[] = { 4, 30, 61 };

    for (int i = 0; i < 3; ++i)
    {
        const auto fields = juce::StringArray::fromTokens (lines[i + 1], ",", "");
        ASSERT_EQ (fields.size(), 5) << lines[i + 1];
        // Frame 30 gives 15360 / 44100 = 0.3483 s, the start of the frame. The click itself sits 9
        // samples, 0.0002 s, later, which is outside the tolerance.
        EXPECT_NEAR (fields[0].getDoubleValue(), frames[i] * 512.0 / 44100.0, 1.0e-4);
        EXPECT_EQ (fields[1], "kick");
        EXPECT_EQ (fields[2], "36");
        EXPECT_EQ (fields[4].getDoubleValue(), 1.0);
    }

    juce::StringArray rows;
    rows.addLines (activations.loadFileAsString().trim());
    ASSERT_EQ (rows.size(), 1 + 87);   // ceil (44100 / 512) frames
    EXPECT_TRUE (rows[0].startsWith ("frame,time,onset_kick,onset_snare,onset_clsd_HH"));
    EXPECT_EQ (juce::StringArray::fromTokens (rows[1], ",", "").size(), 2 + 18);
    // Row 0 is the header, so frame 30 is in row 31; field 2 is onset_kick, after frame and time.
    EXPECT_EQ (juce::StringArray::fromTokens (rows[1 + 30], ",", "")[2].getDoubleValue(), 1.0);
}

TEST (TranscribeTool, RejectsBadArgumentsAndUnreadableInput)
{
    ASSERT_TRUE (tool.existsAsFile());
    zantic::test::ScopedTempFolder temp;
    juce::String output;

    EXPECT_EQ (runTool ({}, output), 2);
    // x.wav is not created here, so code 2 rather than 1 shows that the options are judged before
    // the input. This list has too few values; the next has nine, the last of them above 1.
    EXPECT_EQ (runTool ({ "--thresholds", "0.9,0.9", "x.wav" }, output), 2);
    EXPECT_EQ (runTool ({ "--thresholds", "0.9,0.9,0.9,0.9,0.9,0.9,0.9,0.9,1.5", "x.wav" }, output), 2);

    // These used to run at a sensitivity nobody asked for (clamped to 1, or read as 0.5).
    for (auto* sensitivity : { "5", "1.5", "0.5.5", "." })
    {
        SCOPED_TRACE (sensitivity);
        EXPECT_EQ (runTool ({ "--sensitivity", sensitivity, "x.wav" }, output), 2);
    }

    // One or two threads, as the plug-in allows.
    for (auto* threads : { "0", "3", "-1", "x", "1.5" })
        EXPECT_EQ (runTool ({ "--threads", threads, "x.wav" }, output), 2) << threads;

    const auto notAudio = temp.folder.getChildFile ("not-audio.wav");
    notAudio.replaceWithText ("hello");
    // Nothing is wrong with the arguments here, so the run gets as far as the input and ends in 1.
    EXPECT_EQ (runTool ({ notAudio.getFullPathName() }, output), 1);
    EXPECT_TRUE (output.contains ("cannot read audio"));
}

// Regression: the tool opened WAVs with JUCE's plain reader, and a header claiming thousands of
// channels (block size left as it was) ran for minutes; one claiming 40 ran as 40 channels.
TEST (TranscribeTool, AWavHeaderThatDisagreesWithItselfIsRefusedBeforeReading)
{
    ASSERT_TRUE (tool.existsAsFile());
    zantic::test::ScopedTempFolder temp;
    const auto wav = temp.folder.getChildFile ("clicks.wav");
    writeClicks (wav, { 4 });
    juce::MemoryBlock whole;
    ASSERT_TRUE (wav.loadFileAsData (whole));

    for (const auto channels : { 40, 3000, 16386 })
    {
        SCOPED_TRACE (channels);
        auto bytes = whole;
        // The channel count follows the chunk's 8 bytes of id and size and the 2-byte format tag.
        // The block size stays at 8 bytes, two channels of 4, where 40 channels would need 160.
        zantic::test::put16 (bytes, zantic::test::chunkAt (bytes, "fmt ") + 8 + 2, channels);
        const auto damaged = temp.folder.getChildFile ("damaged.wav");
        ASSERT_TRUE (damaged.replaceWithData (bytes.getData(), bytes.getSize()));

        juce::String output;
        EXPECT_EQ (runTool ({ "--model", echoModel().getFullPathName(), damaged.getFullPathName() }, output), 1);
        EXPECT_TRUE (output.contains ("cannot read audio")) << output;
        // Naming the claimed count ties the refusal to the header rather than to some other read
        // error.
        EXPECT_TRUE (output.contains (juce::String (channels) + " channels")) << output;
    }
}

TEST (TranscribeTool, TimesTheModelsLoadApartFromTheAnalysisAndGivesTheSameNotesOnTwoThreads)
{
    ASSERT_TRUE (tool.existsAsFile());
    zantic::test::ScopedTempFolder temp;
    const auto wav = temp.folder.getChildFile ("clicks.wav");
    writeClicks (wav, { 4, 30, 61 });
    const auto one = temp.folder.getChildFile ("one.csv"), two = temp.folder.getChildFile ("two.csv");
    juce::String output;

    ASSERT_EQ (runTool ({ "--model", echoModel().getFullPathName(), "--threads", "1", "--timing",
                          "--output", one.getFullPathName(), wav.getFullPathName() }, output), 0) << output;
    EXPECT_TRUE (output.contains ("model load ") && output.contains (", analysis ") && output.contains ("x real time"))
        << output;

    ASSERT_EQ (runTool ({ "--model", echoModel().getFullPathName(), "--threads", "2",
                          "--output", two.getFullPathName(), wav.getFullPathName() }, output), 0) << output;
    // runTool has replaced the first run's text, so this looks only at the run without --timing.
    EXPECT_FALSE (output.contains ("model load")) << output;
    EXPECT_EQ (one.loadFileAsString(), two.loadFileAsString());
    // A missing file loads as an empty string, so two missing files would also compare equal
    // above; the header line rules that out.
    EXPECT_EQ (one.loadFileAsString().trim().upToFirstOccurrenceOf ("\n", false, false), "time,class,note,velocity,onset");
}

TEST (TranscribeTool, AnEmptyModelFileIsRefusedRatherThanReplacedByTheBuiltInModel)
{
    ASSERT_TRUE (tool.existsAsFile());
    zantic::test::ScopedTempFolder temp;
    const auto wav = temp.folder.getChildFile ("clicks.wav");
    writeClicks (wav, { 4 });

    // An export that left an empty file used to be scored as the shipped model.
    const auto empty = temp.folder.getChildFile ("empty.onnx");
    // The file exists with zero bytes, which is a different case from a path that leads nowhere.
    ASSERT_TRUE (empty.create().wasOk());
    const auto notes = temp.folder.getChildFile ("notes.csv");

    juce::String output;
    EXPECT_EQ (runTool ({ "--model", empty.getFullPathName(), "--output", notes.getFullPathName(), wav.getFullPathName() }, output), 1)
        << output;
    EXPECT_TRUE (output.contains ("cannot read the model")) << output;
    // A refused run must not leave a notes file that could be taken for a result.
    EXPECT_FALSE (notes.exists());
}

TEST (TranscribeTool, MalformedThresholdsAreRefusedRatherThanReadAsOtherNumbers)
{
    ASSERT_TRUE (tool.existsAsFile());
    // Ends in a comma, so each case supplies the ninth value.
    const juce::String eight ("0.9,0.9,0.9,0.9,0.9,0.9,0.9,0.9,");

    // The last value was read as far as it went (0.9, 0.95); passing arguments end in code 1 here.
    struct Case { const char* last; int exitCode; };
    const Case cases[] = {
        { "0.9.5",   2 },
        { "0.95abc", 2 },
        { "0.95",    1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.last);
        juce::String output;
        // The accepted row is the control: without it, a tool that refused every list would pass.
        EXPECT_EQ (runTool ({ "--thresholds", eight + c.last, "missing.wav" }, output), c.exitCode) << output;
    }
}

TEST (TranscribeTool, NotesThatCannotBeWrittenToStandardOutputFailTheRun)
{
    ASSERT_TRUE (tool.existsAsFile());
    zantic::test::ScopedTempFolder temp;
    const auto wav = temp.folder.getChildFile ("clicks.wav");
    writeClicks (wav, { 4, 30 });

    // A full disk behind the redirection used to end in exit code 0 with the notes lost.
    juce::ChildProcess process;
    // The redirection needs a shell, and the quotes keep paths with spaces whole. Writes to
    // /dev/full fail as on a full disk. Only standard output goes there, so a message on standard
    // error still reaches the pipe read below.
    const auto command = tool.getFullPathName().quoted() + " --model " + echoModel().getFullPathName().quoted()
                         + " " + wav.getFullPathName().quoted() + " > /dev/full";
    juce::StringArray shell ("/bin/sh", "-c");
    shell.add (command);
    ASSERT_TRUE (process.start (shell));

    const auto output = process.readAllProcessOutput();
    ASSERT_TRUE (process.waitForProcessToFinish (60000));
    // The tool is the last command the shell runs, so the shell ends with the tool's code.
    EXPECT_EQ (process.getExitCode(), 1u) << output;
    EXPECT_TRUE (output.contains ("cannot write")) << output;
}

// Regression: an iXML or axml chunk of 50,000 nested elements crashed the tool (SIGSEGV in JUCE's
// XML parser) before a sample was read. The tool reads nothing in them.
TEST (TranscribeTool, NestedXmlMetadataIsPassedOverAndTheTakeTranscribed)
{
    ASSERT_TRUE (tool.existsAsFile());
    zantic::test::ScopedTempFolder temp;
    const auto wav = temp.folder.getChildFile ("clicks.wav");
    writeClicks (wav, { 4 });
    juce::MemoryBlock plain;
    ASSERT_TRUE (wav.loadFileAsData (plain));

    for (const auto* id : { "iXML", "axml" })
    {
        SCOPED_TRACE (id);
        // Built from the plain bytes each time, so the second pass does not also carry the first
        // pass's chunk.
        const auto bytes = zantic::test::withChunk (plain, zantic::test::riffChunk (id, zantic::test::nestedElements (50000)), true);
        ASSERT_TRUE (wav.replaceWithData (bytes.getData(), bytes.getSize()));

        const auto notes = temp.folder.getChildFile ("notes.csv");
        juce::String output;
        ASSERT_EQ (runTool ({ "--model", echoModel().getFullPathName(), "--output", notes.getFullPathName(), wav.getFullPathName() }, output), 0) << output;

        juce::StringArray lines;
        lines.addLines (notes.loadFileAsString().trim());
        // The header and the one kick, at 2048 / 44100 = 0.0464 s.
        ASSERT_EQ (lines.size(), 2) << notes.loadFileAsString();
        EXPECT_NEAR (juce::StringArray::fromTokens (lines[1], ",", "")[0].getDoubleValue(), 4 * 512.0 / 44100.0, 1.0e-4);
    }
}
