// zantic_transcribe: runs a WAV file through the plug-in's drum analysis (read, downmix,
// resample, gate, normalise, model, decode) and writes the notes, and optionally the raw
// activations, as CSV. For development, parity checks and evaluation; not part of the plug-in.

#include "analysis/CaptureClipFile.h"
#include "analysis/DrumClasses.h"
#include "analysis/DrumProcessingAlgorithm.h"
#include "analysis/EmbeddedDrumModel.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>
#include <optional>

namespace
{
    // Turns a command line into one analysis run and its CSV output. main builds an Options
    // through parseArguments, and run takes it from there: it opens the audio, chooses the model
    // bytes, loads the algorithm and hands it a FileAudio to read the samples through. notesCsv
    // and activationsCsv both render the one result that process returns, and writeText sends the
    // text to a file or to standard output. Errors and timings go to standard error, so a
    // redirected CSV holds nothing else. The exit code is 0 for success or help, 1 when the run
    // fails and 2 for rejected arguments.
    const char* const usage =
        "usage: zantic_transcribe [options] input.wav\n"
        "  --model PATH         ONNX drum model file, loaded without the digest check\n"
        "                       (default: the model built into the plug-in)\n"
        "  --output PATH        notes CSV (default: standard output)\n"
        "  --activations PATH   also write the raw activations as CSV\n"
        "  --sensitivity S      detection sensitivity 0..1 (default 0.5)\n"
        "  --thresholds T,...   nine per-class onset thresholds in class order\n"
        "  --threads N          threads to the model's inference: 1 or 2 (default 1, as the plug-in)\n"
        "  --timing             print the model's load time and the analysis time to standard error\n"
        "Notes CSV: time,class,note,velocity,onset (seconds, class name, GM note, 0..127, probability).\n";

    struct Options
    {
        // An empty File means the option was not given: no input is an error, no model selects the
        // built-in one, no output means standard output, and no activations means none are
        // written.
        juce::File input, model, output, activations;
        float sensitivity = 0.5f;
        std::array<float, numDrumClasses> thresholds = getDefaultDrumThresholds();
        int threads = DrumModelSession::defaultIntraOpThreads();
        bool timing = false;
    };

    // Relative paths start at the working directory; getChildFile returns an absolute path as it
    // is.
    juce::File fileArgument (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    // getFloatValue reads what it can ("0.5.5" gives 0.5): only one plain number may pass.
    std::optional<float> plainNumber (const juce::String& text)
    {
        // No sign or exponent passes, so a result is never negative. ".5" and "5." pass; an empty
        // text or a lone "." fails for want of a digit, and "0.5.5" because its first and last
        // points differ.
        if (! text.containsOnly ("0123456789.") || ! text.containsAnyOf ("0123456789")
            || text.indexOfChar ('.') != text.lastIndexOfChar ('.'))
            return {};

        return text.getFloatValue();
    }

    // Returns the options, or nothing with the reason in error. Arguments may come in any order; a
    // repeated option replaces its earlier value, while a second input file is refused.
    std::optional<Options> parseArguments (const juce::StringArray& args, juce::String& error)
    {
        Options options;

        for (int i = 0; i < args.size(); ++i)
        {
            const auto& arg = args[i];
            // Each option that reads args[++i] below must be listed here. The check that follows
            // then guarantees that the value exists; without it, a missing value would be read
            // past the end as an empty string.
            const auto takesValue = arg == "--model" || arg == "--output" || arg == "--activations"
                                     || arg == "--sensitivity" || arg == "--thresholds" || arg == "--threads";

            if (takesValue && i + 1 >= args.size())
            {
                error = arg + " needs a value";
                return {};
            }

            if (arg == "--model")             options.model = fileArgument (args[++i]);
            else if (arg == "--output")       options.output = fileArgument (args[++i]);
            else if (arg == "--activations")  options.activations = fileArgument (args[++i]);
            else if (arg == "--timing")       options.timing = true;
            else if (arg == "--threads")
            {
                const auto value = args[++i];

                // The digits are checked first because getIntValue would read "2x" as 2. An empty
                // value passes containsOnly but counts as 0, so the lower bound refuses it.
                if (! value.containsOnly ("0123456789") || value.getIntValue() < 1
                    || value.getIntValue() > DrumModelSession::maxIntraOpThreads)
                {
                    error = "--threads takes 1 or " + juce::String (DrumModelSession::maxIntraOpThreads);
                    return {};
                }

                options.threads = value.getIntValue();
            }
            else if (arg == "--sensitivity")
            {
                // The algorithm clamps silently: only a value in range may pass.
                const auto value = plainNumber (args[++i]);

                // No lower bound is needed, since plainNumber lets no minus sign through. Exactly
                // 1 is accepted.
                if (! value || *value > 1.0f)
                {
                    error = "the sensitivity must be a number between 0 and 1";
                    return {};
                }

                options.sensitivity = *value;
            }
            else if (arg == "--thresholds")
            {
                // Empty tokens are kept, so a doubled comma counts as a value here and is then
                // refused by plainNumber.
                const auto parts = juce::StringArray::fromTokens (args[++i], ",", "");

                if (parts.size() != numDrumClasses)
                {
                    error = "--thresholds needs nine comma-separated values";
                    return {};
                }

                for (int c = 0; c < numDrumClasses; ++c)
                {
                    // The trim allows spaces after the commas, as in a quoted "0.3, 0.4, ...".
                    const auto value = plainNumber (parts[c].trim());

                    if (! value)
                    {
                        error = "--thresholds needs nine comma-separated numbers";
                        return {};
                    }

                    options.thresholds[(size_t) c] = *value;
                }

                // plainNumber accepts a number of any size, such as 7, so the range is checked
                // here once all nine values are in.
                if (! AreDrumThresholdsValid (options.thresholds))
                {
                    error = "every threshold must lie within 0.001 and 0.999";
                    return {};
                }
            }
            else if (arg.startsWith ("--") || options.input != juce::File())
            {
                // Reached by an unknown option or by a second input. An argument with a single
                // dash is not an option here and is taken as a file name.
                error = "unexpected argument: " + arg;
                return {};
            }
            else
            {
                options.input = fileArgument (arg);
            }
        }

        if (options.input == juce::File())
        {
            error = "no input file";
            return {};
        }

        return options;
    }

    /** Serves the file's audio the way the non-ARA analysis task serves a captured clip. */
    struct FileAudio  : ZanticAnalysisCallbacks
    {
        // Borrows the reader, which must outlive this object; run keeps both until it returns.
        explicit FileAudio (juce::AudioFormatReader& r) : reader (r) {}

        void begin() override {}
        void setProgress (float) override {}
        void end() override {}
        // Nothing can interrupt the tool's analysis, so it is never reported as cancelled.
        bool isCancelled() override { return false; }

        bool readSamples (int64_t start, int64_t count, float* const* buffers) override
        {
            // Fills one buffer per channel of the file, so buffers must hold numChannels pointers.
            // The start counts sample frames from the beginning of the file, which matches the
            // offset 0 that run gives to process.
            return reader.read (buffers, (int) reader.numChannels, start, (int) count);
        }

        juce::AudioFormatReader& reader;
    };

    // Searches the class table backwards from GM note to class index: the first match wins, and -1
    // means that no class has the note.
    int classOfNote (int note)
    {
        for (int c = 0; c < numDrumClasses; ++c)
            if (drumClassTable[(size_t) c].gmNote == note)
                return c;

        return -1;
    }

    juce::String notesCsv (const AAudioToPitch::OutputResults& result)
    {
        juce::String csv ("time,class,note,velocity,onset\n");

        // A result without a note list still gives a valid CSV, with the header alone.
        if (result.notes == nullptr)
            return csv;

        for (const auto& n : result.notes->notes)
        {
            // A note outside the table keeps its row, with "unknown" as the class, so no detection
            // is dropped silently. The velocity is scaled from 0..1 and rounded to the nearest
            // step: 0.8 gives 101.6, plus 0.5 is 102.1, written as 102.
            const auto c = classOfNote (n->note);
            csv << juce::String (n->startTime, 6) << ','
                << (c >= 0 ? drumClassTable[(size_t) c].name : "unknown") << ','
                << n->note << ','
                << (int) std::floor ((double) n->velocity * 127.0 + 0.5) << ','
                << juce::String (n->onsetProbability, 6) << '\n';
        }

        return csv;
    }

    juce::String activationsCsv (const AAudioToPitch::OutputResults& result)
    {
        // count comes before at because at throws for a missing key; a missing activation becomes
        // a null pointer instead.
        const auto onset = result.activations.count ("onset") != 0 ? result.activations.at ("onset") : nullptr;
        const auto velocity = result.activations.count ("velocity") != 0 ? result.activations.at ("velocity") : nullptr;

        juce::String csv ("frame,time");

        // All onset columns come first, then all velocity columns, each in class table order. The
        // row loop below must keep this order, or values land under the wrong heading. Spaces in
        // class names become underscores.
        for (const auto* kind : { "onset", "velocity" })
            for (const auto& info : drumClassTable)
                csv << ',' << kind << '_' << juce::String (info.name).replaceCharacter (' ', '_');

        csv << '\n';

        if (onset == nullptr || velocity == nullptr)
            return csv;

        juce::MemoryOutputStream out;

        // The matrices hold classes as rows and frames as columns, hence at (c, f). The onset
        // matrix sets the number of frames, so the velocity matrix must have at least as many.
        for (int f = 0; f < onset->getNumColumns(); ++f)
        {
            // Frames lie 512 / 44100 seconds apart, whatever the sample rate of the input file:
            // frame 100 is written as 1.160998.
            out << f << ',' << juce::String (f * 512.0 / 44100.0, 6);

            for (const auto* block : { onset.get(), velocity.get() })
                for (int c = 0; c < numDrumClasses; ++c)
                    out << ',' << juce::String (block->at (c, f), 6);

            out << '\n';
        }

        return csv + out.toString();
    }

    // An empty File stands for standard output. Returns false when the text could not be written.
    bool writeText (const juce::File& file, const juce::String& text)
    {
        if (file == juce::File())
        {
            // A redirection to a full disk fails only once the buffer is flushed.
            std::cout << text << std::flush;
            return ! std::cout.fail();
        }

        return file.replaceWithText (text, false, false, "\n");
    }

    int run (const Options& options)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        // The header is checked against the file before the reader trusts it.
        auto reader = CaptureClipFile::openReader (formats, options.input);

        if (reader == nullptr)
        {
            std::cerr << "cannot read audio from " << options.input.getFullPathName() << "\n";
            return 1;
        }

        // Declared before the algorithm and so destroyed after it: the pointer passed to
        // setEmbeddedModel stays valid through load and process.
        juce::MemoryBlock modelBytes;

        // No bytes would quietly let the built-in model stand in for the one asked for.
        if (options.model != juce::File() && (! options.model.loadFileAsData (modelBytes) || modelBytes.isEmpty()))
        {
            std::cerr << "cannot read the model " << options.model.getFullPathName() << "\n";
            return 1;
        }

        auto algorithm = makeDrumProcessingAlgorithm ({}, options.sensitivity, options.thresholds.data());
        // The threads and the model bytes are set before load, which prepares the model from them.
        algorithm->setIntraOpThreads (options.threads);

        // Bytes given here skip the digest check that the plug-in applies to model files.
        if (modelBytes.getSize() > 0)
            algorithm->setEmbeddedModel (modelBytes.getData(), modelBytes.getSize());
        else
            algorithm->setEmbeddedModel (EmbeddedDrumModel::getData(), EmbeddedDrumModel::getSize());

        // The clock starts after a model file has been read from disk, so the load time leaves
        // that reading out.
        const auto loadStart = juce::Time::getMillisecondCounterHiRes();

        if (! algorithm->load ("drums"))
        {
            std::cerr << "no usable drum model\n";
            return 1;
        }

        const auto analysisStart = juce::Time::getMillisecondCounterHiRes();
        FileAudio audio (*reader);
        const auto result = algorithm->process (&audio, 0, reader->lengthInSamples, reader->sampleRate, (int32_t) reader->numChannels);
        const auto analysisEnd = juce::Time::getMillisecondCounterHiRes();

        // The sample rate is a divisor below. The times are printed before the result is checked,
        // so a failed analysis reports them too.
        if (options.timing && reader->sampleRate > 0.0)
        {
            // Load and analysis apart: a plug-in keeps its loaded model between analyses.
            const auto seconds = (double) reader->lengthInSamples / reader->sampleRate;
            const auto load = (analysisStart - loadStart) / 1000.0;
            const auto analysis = (analysisEnd - analysisStart) / 1000.0;
            // For 60 s of audio, a load of 0.5 s and an analysis of 2 s, this prints 30x real time
            // for the analysis and 24x for both.
            std::cerr << juce::String::formatted ("audio %.1f s, model load %.3f s, analysis %.3f s (%.0fx real time), "
                                                  "both %.3f s (%.0fx real time)\n",
                                                  seconds, load, analysis, seconds / analysis, load + analysis,
                                                  seconds / (load + analysis));
        }

        if (result == nullptr)
        {
            std::cerr << "transcription failed\n";
            return 1;
        }

        if (! writeText (options.output, notesCsv (*result)))
        {
            std::cerr << "cannot write " << (options.output == juce::File() ? juce::String ("standard output")
                                                                           : options.output.getFullPathName()) << "\n";
            return 1;
        }

        // The notes are already written by now: a failure here gives exit code 1 but leaves them
        // in place.
        if (options.activations != juce::File() && ! writeText (options.activations, activationsCsv (*result)))
        {
            std::cerr << "cannot write " << options.activations.getFullPathName() << "\n";
            return 1;
        }

        return 0;
    }
}

int main (int argc, char** argv)
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // Looked for before parsing, so help is shown even when other arguments are wrong or the input
    // is missing.
    if (args.contains ("--help") || args.contains ("-h"))
    {
        std::cout << usage;
        return 0;
    }

    juce::String error;
    const auto options = parseArguments (args, error);

    if (! options)
    {
        std::cerr << "zantic_transcribe: " << error << "\n" << usage;
        return 2;
    }

    return run (*options);
}
