#include "analysis/CaptureClipFile.h"

#include "common/WavBytes.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

// A capture whose metadata is hostile against a plain capture of the same size, each opened by
// the checked reader and read whole as the analysis reads a take, in the same iteration: the
// ratio counter is the hostile file's time over the plain one's. Run with
// --benchmark_repetitions=5 and quote the min and median of the ratios.

namespace
{
    using Stopwatch = std::chrono::steady_clock;

    enum class Hostility { labels, nestedXml, emptyLists };

    /** A 16-bit stereo capture of frames frames, as the plug-in writes it. */
    juce::MemoryBlock capture (int frames)
    {
        juce::MemoryBlock bytes;
        {
            std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (new juce::MemoryOutputStream (bytes, false),
                                                                                                      48000.0, 2, 16, {}, 0));
            juce::AudioBuffer<float> audio (2, frames);

            for (int i = 0; i < frames; ++i)
                for (int c = 0; c < 2; ++c)
                    audio.setSample (c, i, (float) ((i * 37 + c * 11) % 200 - 100) / 128.0f);

            writer->writeFromAudioSampleBuffer (audio, 0, frames);
        }
        return bytes;
    }

    /** A tenth of a second of audio and, before its data, metadata that fills the file to size:
        empty labels in one list (each had JUCE's reader read the rest of the file), XML nested
        one element inside the last, or empty lists one after another (as many chunks as the
        bytes can hold, of a kind JUCE's reader does not stop at). */
    juce::MemoryBlock hostile (Hostility kind, size_t size)
    {
        using namespace zantic::test;
        const auto take = capture (4800);
        const auto room = size - take.getSize() - 8;
        juce::MemoryBlock filler;

        if (kind == Hostility::labels)
        {
            filler.append ("adtl", 4);

            while (filler.getSize() + 8 <= room)
                filler.append ("labl\0\0\0\0", 8);

            return withChunk (take, riffChunk ("LIST", filler), true);
        }

        if (kind == Hostility::nestedXml)
            return withChunk (take, riffChunk ("iXML", nestedElements ((int) (room / 3))), true);

        while (filler.getSize() + 8 <= room + 8)
            filler.append ("LIST\0\0\0\0", 8);

        return withChunk (take, filler, true);
    }

    struct Files
    {
        Files (Hostility kind, size_t size)
        {
            const auto hostileBytes = hostile (kind, size);
            const auto plainBytes = capture ((int) ((hostileBytes.getSize() - 44) / 4));
            hostileFile.getFile().replaceWithData (hostileBytes.getData(), hostileBytes.getSize());
            plainFile.getFile().replaceWithData (plainBytes.getData(), plainBytes.getSize());
        }

        juce::TemporaryFile hostileFile { ".wav" }, plainFile { ".wav" };
    };

    /** Opens the file and reads every frame in the analysis's blocks; the seconds it took. */
    double openAndRead (juce::AudioFormatManager& formats, const juce::File& file)
    {
        const auto start = Stopwatch::now();
        const auto reader = CaptureClipFile::openReader (formats, file);

        if (reader == nullptr)
            throw std::runtime_error ("the file was refused");

        constexpr int block = 65536;
        std::vector<float> left (block), right (block);
        float* channels[] = { left.data(), right.data() };

        for (juce::int64 at = 0; at < reader->lengthInSamples; at += block)
            CaptureClipFile::readSamples (*reader, at, std::min<juce::int64> (block, reader->lengthInSamples - at), channels);

        benchmark::DoNotOptimize (left.data());
        return std::chrono::duration<double> (Stopwatch::now() - start).count();
    }

    void BM_HostileAgainstPlainCapture (benchmark::State& state)
    {
        const auto kind = (Hostility) state.range (0);
        const auto megabytes = (size_t) state.range (1);
        const Files files (kind, megabytes << 20);
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        double hostileSeconds = 0.0, plainSeconds = 0.0;

        for (auto _ : state)
        {
            hostileSeconds += openAndRead (formats, files.hostileFile.getFile());
            plainSeconds += openAndRead (formats, files.plainFile.getFile());
        }

        const auto n = (double) state.iterations();
        state.counters["hostile_ms"] = 1000.0 * hostileSeconds / n;
        state.counters["plain_ms"] = 1000.0 * plainSeconds / n;
        state.counters["ratio"] = hostileSeconds / plainSeconds;
        state.counters["bytes"] = (double) files.hostileFile.getFile().getSize();
        state.SetLabel (kind == Hostility::labels ? "empty labels" : kind == Hostility::nestedXml ? "nested iXML" : "empty lists");
    }
} // namespace

BENCHMARK (BM_HostileAgainstPlainCapture)
    ->ArgsProduct ({ { (int) Hostility::labels, (int) Hostility::nestedXml, (int) Hostility::emptyLists }, { 1, 4 } })
    ->Unit (benchmark::kMillisecond);
