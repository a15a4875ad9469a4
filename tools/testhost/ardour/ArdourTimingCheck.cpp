// The source and the judge of the Ardour timing test (ardour-timing.cmake):
//   source <recorded.wav>...        replaces each file Ardour recorded with the drum take, same length
//   check <facts.txt>               compares what the plug-in captured and exported with the take
// The take is a drum pattern at known, irregular onsets, the same in every channel.
// When the capture lies off the song the check prints its evidence: the blocks as Ardour gave
// them to the plug-in (the test build traces them) and Ardour's count of missed deadlines. It
// exits 77, "SKIP: Ardour lost sync", only when that evidence puts the fault on Ardour.

#include "analysis/CaptureClipFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace
{
struct Hit
{
    juce::int64 sample;   // where the sample starts in the take
    int drum;             // 0 kick, 1 snare, 2 closed hi-hat
};

constexpr double takeSampleRate = 48000.0;

/** Onsets 190 to 410 ms apart, so that no lag but the true one lines the take up with itself. */
std::vector<Hit> takeHits (juce::int64 length)
{
    std::vector<Hit> hits;
    juce::Random random (7501);
    auto at = (juce::int64) (0.25 * takeSampleRate);

    for (int i = 0; at < length - (juce::int64) (0.5 * takeSampleRate); ++i)
    {
        hits.push_back ({ at, i % 4 == 0 ? 0 : i % 4 == 2 ? 1 : 2 });
        at += (juce::int64) ((0.19 + 0.22 * random.nextDouble()) * takeSampleRate);
    }

    return hits;
}

juce::AudioBuffer<float> loadDrum (juce::AudioFormatManager& formats, const char* name)
{
    juce::AudioBuffer<float> sample, resampled;

    if (auto reader = CaptureClipFile::openReader (formats, juce::File (ZANTIC_SOURCE_DIR).getChildFile ("resources/embedded").getChildFile (name)))
    {
        sample.setSize (1, (int) reader->lengthInSamples + 8);
        sample.clear();
        reader->read (&sample, 0, (int) reader->lengthInSamples, 0, true, false);

        // The kit's samples are at another rate than the take: played unconverted they would ring at another pitch.
        const auto ratio = reader->sampleRate / takeSampleRate;
        resampled.setSize (1, (int) ((double) reader->lengthInSamples / ratio));
        juce::LagrangeInterpolator interpolator;
        interpolator.process (ratio, sample.getReadPointer (0), resampled.getWritePointer (0), resampled.getNumSamples());
    }

    return resampled;
}

juce::AudioBuffer<float> makeTake (juce::int64 length)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const juce::AudioBuffer<float> drums[] = { loadDrum (formats, "drum_kick.wav"), loadDrum (formats, "drum_snare.wav"),
                                               loadDrum (formats, "drum_c_hh.wav") };
    const float gains[] = { 0.9f, 0.8f, 0.5f };

    juce::AudioBuffer<float> take (1, (int) length);
    take.clear();

    for (const auto& hit : takeHits (length))
    {
        const auto& drum = drums[hit.drum];
        const auto n = juce::jmin (drum.getNumSamples(), (int) (length - hit.sample));

        if (n > 0)
            take.addFrom (0, (int) hit.sample, drum, 0, 0, n, gains[hit.drum]);
    }

    return take;
}

int fail (const juce::String& why)
{
    std::cout << "FAIL: " << why << std::endl;
    return 1;
}

//==============================================================================
int writeSource (const juce::StringArray& files)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (const auto& path : files)
    {
        const juce::File file (path);
        juce::int64 length = 0;

        if (auto reader = std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file)))
            length = reader->lengthInSamples;

        if (length <= 0)
            return fail ("cannot read the recorded file " + path);

        const auto take = makeTake (length);
        file.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), takeSampleRate, 1, 32, {}, 0));

        if (writer == nullptr)
            return fail ("cannot write " + path);

        stream.release();
        writer->writeFromAudioSampleBuffer (take, 0, take.getNumSamples());
        std::cout << "wrote the take into " << path << " (" << length << " samples)" << std::endl;
    }

    return 0;
}

//==============================================================================
/** A block as the host gave it to the plug-in (the test build's trace). */
struct TracedBlock
{
    std::optional<juce::int64> samplePosition;
    std::optional<double> songSeconds;   // a count-in's from its beats: its sample position is 0
    int numSamples = 0;
    bool playing = false;
};

std::vector<TracedBlock> readBlockTrace (const juce::File& file)
{
    std::vector<TracedBlock> blocks;
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());

    for (const auto& line : lines)
    {
        const auto fields = juce::StringArray::fromTokens (line, " ", "");

        if (line.startsWith ("#") || fields.size() != 4)
            continue;

        TracedBlock block;

        if (fields[0] != "-")
            block.samplePosition = fields[0].getLargeIntValue();

        if (fields[1] != "-")
            block.songSeconds = fields[1].getDoubleValue();

        block.numSamples = fields[2].getIntValue();
        block.playing = fields[3] == "1";
        blocks.push_back (block);
    }

    return blocks;
}

/** Where the host said the block lies on the song, and how far that may be off: a count-in's
    position comes from rounded beats. Empty without a position. */
std::optional<std::pair<juce::int64, juce::int64>> reportedSample (const TracedBlock& block)
{
    if (block.songSeconds.has_value() && *block.songSeconds < 0.0)
        return std::make_pair ((juce::int64) std::llround (*block.songSeconds * takeSampleRate), (juce::int64) (0.01 * takeSampleRate));

    if (block.samplePosition.has_value())
        return std::make_pair (*block.samplePosition, (juce::int64) 0);

    return std::nullopt;
}

/** The lag at which the audio, placed from song sample songStart on, lines up best with the
    song over the window; empty where the song is silent. */
template <typename Song>
std::optional<int> bestLagOver (const juce::AudioBuffer<float>& audio, int from, int window, juce::int64 songStart, int maxLag, Song&& songAt)
{
    int bestLag = 0;
    double best = 0.0;

    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        double sum = 0.0;

        for (int j = from; j < from + window; ++j)
            sum += audio.getSample (0, j) * songAt (songStart + j + lag);

        if (sum > best)
            best = sum, bestLag = lag;
    }

    return best > 0.0 ? std::optional<int> (bestLag) : std::nullopt;
}

/** What the host's trace says about a capture that lies off the song; true when it proves the
    fault Ardour's: the capture holds each block where the host said it lies, no block is missing
    between them, yet Ardour's own recording, played there, is off those positions, after Ardour
    counted missed deadlines. */
template <typename Song>
bool reportLostSync (const std::map<juce::String, juce::String>& facts, const juce::AudioBuffer<float>& captured,
                     juce::int64 clipStart, int maxLag, Song&& songAt)
{
    const auto fact = [&] (const char* key) { const auto it = facts.find (key); return it != facts.end() ? it->second : juce::String(); };
    const auto xruns = fact ("xruns").getIntValue();
    std::cout << "evidence: Ardour counted " << xruns << " xruns over the take" << std::endl;

    const juce::File traceFile (fact ("block_trace"));
    std::vector<TracedBlock> played;

    for (const auto& block : readBlockTrace (traceFile))
        if (block.playing)
            played.push_back (block);

    if (played.empty())
    {
        std::cout << "evidence: no block trace in " << traceFile.getFullPathName() << std::endl;
        return false;
    }

    // Each played block against where the capture holds its audio, and against the block before.
    int disagreeing = 0, gaps = 0, shown = 0;
    juce::int64 offset = 0;
    auto hasPrevious = false;
    juce::int64 previousEnd = 0, previousTolerance = 0;
    const auto show = [&shown] (const juce::String& line) { if (shown++ < 8) std::cout << "evidence: " << line << std::endl; };

    for (size_t i = 0; i < played.size(); ++i)
    {
        const auto reported = reportedSample (played[i]);
        const auto inClip = clipStart + offset;

        if (! reported.has_value() || std::abs (reported->first - inClip) > reported->second)
        {
            ++disagreeing;
            show ("block " + juce::String ((int) i) + " (" + juce::String (played[i].numSamples) + " samples) reported at song sample "
                  + (reported ? juce::String (reported->first) : juce::String ("-")) + ", held in the capture at " + juce::String (inClip));
        }

        if (reported.has_value() && hasPrevious && std::abs (reported->first - previousEnd) > std::max (reported->second, previousTolerance))
        {
            ++gaps;
            show ("block " + juce::String ((int) i) + " reported at song sample " + juce::String (reported->first) + ", the block before it ended at "
                  + juce::String (previousEnd) + " (" + juce::String (reported->first - previousEnd) + " samples between)");
        }

        hasPrevious = reported.has_value();
        previousEnd = hasPrevious ? reported->first + played[i].numSamples : 0;
        previousTolerance = hasPrevious ? reported->second : 0;

        offset += played[i].numSamples;
    }

    const auto agrees = disagreeing == 0 && offset == captured.getNumSamples();
    const auto firstReported = reportedSample (played.front());
    std::cout << "evidence: " << played.size() << " blocks played from song sample " << (firstReported ? juce::String (firstReported->first) : "-")
              << ", " << offset << " samples; the capture holds " << captured.getNumSamples() << " from song sample " << clipStart
              << "; " << disagreeing << " blocks not where the capture holds them, " << gaps << " gaps between blocks" << std::endl;

    // Ardour's recording against the positions Ardour gave, a quarter second at a time: where
    // the capture agrees with them, it is the audio Ardour played there.
    const int window = (int) (0.25 * takeSampleRate);
    juce::String lags;
    auto off = false;

    for (int from = 0; from + window <= captured.getNumSamples(); from += window)
    {
        const auto lag = bestLagOver (captured, from, window, clipStart, maxLag, songAt);
        lags << (lags.isEmpty() ? "" : " ") << (lag ? juce::String (*lag) : "-");
        off = off || (lag.has_value() && *lag != 0);
    }

    std::cout << "evidence: Ardour's recording against its positions, lag in samples per quarter second: " << lags << std::endl;
    return agrees && gaps == 0 && off && xruns > 0;
}

//==============================================================================
std::map<juce::String, juce::String> readFacts (const juce::File& file)
{
    std::map<juce::String, juce::String> facts;
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());

    for (const auto& line : lines)
        if (line.contains ("="))
            facts[line.upToFirstOccurrenceOf ("=", false, false).trim()] = line.fromFirstOccurrenceOf ("=", false, false).trim();

    return facts;
}

int check (const juce::File& factsFile)
{
    auto facts = readFacts (factsFile);

    for (const auto* key : { "region_position", "region_start", "region_length", "capture_file", "capture_start" })
        if (facts[key].isEmpty())
            return fail ("the host run gave no " + juce::String (key));

    const auto regionPosition = facts["region_position"].getLargeIntValue();
    const auto regionStart = facts["region_start"].getLargeIntValue();
    const auto regionLength = facts["region_length"].getLargeIntValue();
    const auto take = makeTake (regionStart + regionLength);
    const auto hits = takeHits (regionStart + regionLength);
    const auto takeAt = [&] (juce::int64 songSample)   // the take as the song plays it
    {
        const auto i = songSample - regionPosition + regionStart;
        return songSample >= regionPosition && i >= 0 && i < take.getNumSamples() ? take.getSample (0, (int) i) : 0.0f;
    };

    // (a) The captured file, placed where the plug-in puts its clip, against the song.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (facts["capture_file"])));

    if (reader == nullptr || reader->lengthInSamples < (juce::int64) takeSampleRate)
        return fail ("the capture " + facts["capture_file"] + " is missing or shorter than a second");

    if (reader->sampleRate != takeSampleRate)
        return fail ("the capture runs at " + juce::String (reader->sampleRate) + " Hz");

    juce::AudioBuffer<float> captured (1, (int) reader->lengthInSamples);
    reader->read (&captured, 0, captured.getNumSamples(), 0, true, false);
    const auto clipStart = (juce::int64) std::llround (facts["capture_start"].getDoubleValue() * takeSampleRate);

    // One second from half a second in: away from the region's fades and the capture's ends.
    const int window = (int) takeSampleRate, from = (int) (0.5 * takeSampleRate), maxLag = 8192;

    if (captured.getNumSamples() < from + window + maxLag)
        return fail ("the capture is too short to line up: " + juce::String (captured.getNumSamples()) + " samples");

    const auto bestLag = bestLagOver (captured, from, window, clipStart, maxLag, takeAt).value_or (0);
    float worst = 0.0f;

    for (int j = from; j < from + window; ++j)
        worst = std::max (worst, std::abs (captured.getSample (0, j) - takeAt (clipStart + j)));

    std::cout << "capture: clip at song sample " << clipStart << "; it lines up with the song at a lag of " << bestLag
              << " samples; largest difference in place " << worst << std::endl;

    if (bestLag != 0 || worst > 1.0e-3f)   // 16-bit rounding is 1.5e-5
    {
        if (reportLostSync (facts, captured, clipStart, maxLag, takeAt))
        {
            std::cout << "SKIP: Ardour lost sync: the plug-in captured each block where Ardour said it lies" << std::endl;
            return 77;
        }

        if (bestLag != 0)
            return fail ("placed at its clip's start, the captured audio lies " + juce::String (std::abs (bestLag)) + " samples ("
                         + juce::String (std::abs (bestLag) / takeSampleRate * 1000.0, 2) + " ms) " + (bestLag > 0 ? "early" : "late")
                         + " on the song");

        return fail ("the captured audio differs from the song in place by " + juce::String (worst));
    }

    // (b) The exported notes against the onsets they come from.
    if (facts["midi_file"].isEmpty() || facts["midi_start"].isEmpty())
        return fail ("the host run exported no notes");

    juce::MidiFile midi;
    const juce::File midiFile (facts["midi_file"]);
    juce::FileInputStream in (midiFile);

    if (! in.openedOk() || ! midi.readFrom (in))
        return fail ("cannot read the exported MIDI file " + facts["midi_file"]);

    midi.convertTimestampTicksToSeconds();
    const auto midiStart = facts["midi_start"].getDoubleValue();
    std::vector<double> notes;

    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* event : *midi.getTrack (t))
            if (event->message.isNoteOn())
                notes.push_back (midiStart + event->message.getTimeStamp());

    std::sort (notes.begin(), notes.end());
    const auto captureEnd = clipStart + captured.getNumSamples();
    std::vector<double> errorsMs;
    int missed = 0;

    for (const auto& hit : hits)
    {
        const auto songSample = regionPosition + hit.sample - regionStart;

        // Onsets too near the capture's edges may be cut or unanalysed.
        if (songSample < clipStart + 4800 || songSample > captureEnd - 9600)
            continue;

        const auto onset = (double) songSample / takeSampleRate;
        auto nearest = 1.0e9;

        for (const auto n : notes)
            if (std::abs (n - onset) < std::abs (nearest))
                nearest = n - onset;

        if (std::abs (nearest) > 0.05)
            ++missed;
        else
            errorsMs.push_back (nearest * 1000.0);
    }

    if (errorsMs.size() < 8)
        return fail ("only " + juce::String ((int) errorsMs.size()) + " onsets have a note within 50 ms (" + juce::String ((int) notes.size())
                     + " notes exported)");

    auto sorted = errorsMs;
    std::sort (sorted.begin(), sorted.end());
    const auto median = sorted[sorted.size() / 2];
    std::cout << "notes: " << notes.size() << " exported, " << errorsMs.size() << " onsets matched, " << missed
              << " without a note within 50 ms; error median " << median << " ms, from " << sorted.front() << " to "
              << sorted.back() << " ms" << std::endl;

    // The model places onsets on frames of 512 samples at 44.1 kHz (11.6 ms): the notes' median
    // lies within half a frame of the onsets, each note within a frame. The take's samples rise
    // within 0.7 ms of where they are placed.
    constexpr double frameMs = 512.0 / 44.1;

    if (std::abs (median) > frameMs / 2.0)
        return fail ("the notes' median error " + juce::String (median, 2) + " ms is beyond half a frame of the model");

    if (std::max (std::abs (sorted.front()), std::abs (sorted.back())) > frameMs)
        return fail ("a note lies more than a frame of the model from its onset");

    if (missed * 4 > (int) (errorsMs.size() + (size_t) missed))
        return fail (juce::String (missed) + " onsets found no note within 50 ms");

    std::cout << "PASS" << std::endl;
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;

    for (int i = 2; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const juce::String mode (argc > 1 ? argv[1] : "");

    if (mode == "source" && ! args.isEmpty())
        return writeSource (args);

    if (mode == "check" && args.size() == 1)
        return check (juce::File (args[0]));

    std::cerr << "usage: zantic_ardour_timing source <recorded.wav>... | check <facts.txt>" << std::endl;
    return 2;
}
