/*
 * Builds a drum beat from three sample files and writes it as a WAV file. Each sample is first
 * read as mono at the target rate, so that mixing is plain addition at sample offsets. The hits
 * then go on a half-second grid, and the sum is scaled down if it comes too near full scale.
 * Writing comes last, so a missing sample leaves an existing file untouched.
 */
#include "common/DrumLoopWav.h"

#include <cmath>

namespace zantic::test
{
namespace
{
    juce::AudioBuffer<float> readSample (const char* name, double rate)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const auto file = juce::File (ZANTIC_SOURCE_DIR).getChildFile ("resources/embedded").getChildFile (name);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        if (reader == nullptr)
            return {};

        juce::AudioBuffer<float> source (1, (int) reader->lengthInSamples);
        reader->read (&source, 0, source.getNumSamples(), 0, true, false);

        // Linear interpolation is plenty for a test signal.
        const auto ratio = reader->sampleRate / rate;
        // The ratio is source samples per output sample: a 44100 Hz file read for 48000 Hz gives
        // 0.91875, so 44100 samples become 48000.
        juce::AudioBuffer<float> out (1, (int) (source.getNumSamples() / ratio));

        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            const auto pos = i * ratio;
            const auto j = (int) pos;
            const auto frac = (float) (pos - j);
            const auto a = source.getSample (0, j);
            const auto b = j + 1 < source.getNumSamples() ? source.getSample (0, j + 1) : 0.0f;
            out.setSample (0, i, a + frac * (b - a));
        }

        return out;
    }

    void addAt (juce::AudioBuffer<float>& mix, const juce::AudioBuffer<float>& hit, double seconds, double rate, float gain)
    {
        const auto start = (int) std::lround (seconds * rate);
        // Negative when the hit would start after the mix ends, and the loop then adds nothing; a
        // hit that runs over the end loses its tail.
        const auto n = juce::jmin (hit.getNumSamples(), mix.getNumSamples() - start);

        for (int c = 0; c < mix.getNumChannels() && n > 0; ++c)
            mix.addFrom (c, start, hit, 0, 0, n, gain);
    }
} // namespace

bool writeDrumLoopWav (const juce::File& file, double seconds, double rate)
{
    const auto kick = readSample ("drum_kick.wav", rate);
    const auto snare = readSample ("drum_snare.wav", rate);
    const auto hat = readSample ("drum_c_hh.wav", rate);

    if (kick.getNumSamples() == 0 || snare.getNumSamples() == 0 || hat.getNumSamples() == 0)
        return false;

    juce::AudioBuffer<float> mix (2, (int) (seconds * rate));
    mix.clear();

    for (int beat = 0; beat * 0.5 < seconds; ++beat)
    {
        addAt (mix, beat % 2 == 0 ? kick : snare, beat * 0.5, rate, 0.8f);
        addAt (mix, hat, beat * 0.5, rate, 0.4f);
        addAt (mix, hat, beat * 0.5 + 0.25, rate, 0.3f);
    }

    const auto peak = mix.getMagnitude (0, mix.getNumSamples());

    if (peak > 0.95f)
        mix.applyGain (0.95f / peak);

    // JUCE's file stream appends to an existing file, so the old one has to go first.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());

    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 16, {}, 0));

    if (writer == nullptr)
        return false;

    // The writer now owns the stream and deletes it, so the unique_ptr must let go.
    stream.release();
    return writer->writeFromAudioSampleBuffer (mix, 0, mix.getNumSamples());
}

int expectedDrumLoopHits (double seconds)
{
    // Matches the beat loop's condition: 1.2 seconds holds beats at 0, 0.5 and 1.0, and 1.2 / 0.5
    // = 2.4 rounds up to 3.
    return (int) std::ceil (seconds / 0.5);
}
} // namespace zantic::test
