// The driver and the judge of the Ardour timing test (ardour-timing.cmake):
//   drive <control> <session> <take s> <play s> <facts.txt> <notes.mid>
//                                   runs a user's road in Ardour's window (ArdourWindow), ending
//                                   with keys in the plug-in's own window
//   check <facts.txt>               compares what the plug-in captured and exported with the take
// The take is a drum pattern at known, irregular onsets, the same in every channel. The notes are
// judged where a user puts the file in Ardour: from the session's start.
// When the capture lies off the song the check prints its evidence: the blocks as Ardour gave
// them to the plug-in (the test build traces them) against where the capture holds them.

#include "ArdourControlFolder.h"
#include "ArdourEditorKeys.h"
#include "ArdourWindow.h"
#include "analysis/CaptureClipFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <optional>
#include <thread>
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
/** The take as a user's drum file: stereo, 24 bits, at the take's rate. */
juce::Result writeTake (const juce::File& file, double seconds)
{
    const auto mono = makeTake ((juce::int64) (seconds * takeSampleRate));
    juce::AudioBuffer<float> take (2, mono.getNumSamples());
    take.copyFrom (0, 0, mono, 0, 0, mono.getNumSamples());
    take.copyFrom (1, 0, mono, 0, 0, mono.getNumSamples());
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), takeSampleRate, 2, 24, {}, 0));

    if (writer == nullptr)
        return juce::Result::fail ("cannot write " + file.getFullPathName());

    stream.release();
    writer->writeFromAudioSampleBuffer (take, 0, take.getNumSamples());
    return juce::Result::ok();
}

//==============================================================================
/** A block as the host gave it to the plug-in (the test build's trace). */
struct TracedBlock
{
    std::optional<juce::int64> samplePosition;
    std::optional<double> songSeconds;   // a count-in's from its beats: its sample position is 0
    int numSamples = 0;
    bool playing = false;
    float inputPeak = 0.0f;
};

std::vector<TracedBlock> readBlockTrace (const juce::File& file)
{
    std::vector<TracedBlock> blocks;
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());

    for (const auto& line : lines)
    {
        const auto fields = juce::StringArray::fromTokens (line, " ", "");

        if (line.startsWith ("#") || fields.size() < 4)
            continue;

        TracedBlock block;

        if (fields[0] != "-")
            block.samplePosition = fields[0].getLargeIntValue();

        if (fields[1] != "-")
            block.songSeconds = fields[1].getDoubleValue();

        block.numSamples = fields[2].getIntValue();
        block.playing = fields[3] == "1";
        block.inputPeak = fields.size() > 5 ? fields[5].getFloatValue() : 0.0f;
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

/** What the host's trace says about a capture that lies off the song: whether the capture holds
    each block where the host said it lies, whether blocks are missing between them, and where
    the audio Ardour played lies against those positions. */
template <typename Song>
void reportBlockEvidence (const std::map<juce::String, juce::String>& facts, const juce::AudioBuffer<float>& captured,
                          juce::int64 clipStart, int maxLag, Song&& songAt)
{
    const auto fact = [&] (const char* key) { const auto it = facts.find (key); return it != facts.end() ? it->second : juce::String(); };

    const juce::File traceFile (fact ("block_trace"));
    std::vector<TracedBlock> played;

    for (const auto& block : readBlockTrace (traceFile))
        if (block.playing)
            played.push_back (block);

    if (played.empty())
    {
        std::cout << "evidence: no block trace in " << traceFile.getFullPathName() << std::endl;
        return;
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

    const auto firstReported = reportedSample (played.front());
    std::cout << "evidence: " << played.size() << " blocks played from song sample " << (firstReported ? juce::String (firstReported->first) : "-")
              << ", " << offset << " samples; the capture holds " << captured.getNumSamples() << " from song sample " << clipStart
              << "; " << disagreeing << " blocks not where the capture holds them, " << gaps << " gaps between blocks" << std::endl;

    // The take Ardour played against the positions Ardour gave, a quarter second at a time.
    const int window = (int) (0.25 * takeSampleRate);
    juce::String lags;

    for (int from = 0; from + window <= captured.getNumSamples(); from += window)
    {
        const auto lag = bestLagOver (captured, from, window, clipStart, maxLag, songAt);
        lags << (lags.isEmpty() ? "" : " ") << (lag ? juce::String (*lag) : "-");
    }

    std::cout << "evidence: the take Ardour played against its positions, lag in samples per quarter second: " << lags << std::endl;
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
    const auto reader = CaptureClipFile::openReader (formats, juce::File (facts["capture_file"]));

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
        reportBlockEvidence (facts, captured, clipStart, maxLag, takeAt);

        if (bestLag != 0)
            return fail ("placed at its clip's start, the captured audio lies " + juce::String (std::abs (bestLag)) + " samples ("
                         + juce::String (std::abs (bestLag) / takeSampleRate * 1000.0, 2) + " ms) " + (bestLag > 0 ? "early" : "late")
                         + " on the song");

        return fail ("the captured audio differs from the song in place by " + juce::String (worst));
    }

    // (b) The run played what Ardour's window plays from the song's start: its latency pre-roll,
    // through the plug-in, before song zero (1,776 samples with the dummy interface's latencies
    // and blocks of 1,024), where the plug-in sees the time raised to zero.
    const auto trace = readBlockTrace (juce::File (facts["block_trace"]));
    const auto firstPlayed = std::find_if (trace.begin(), trace.end(), [] (const TracedBlock& b) { return b.playing; });
    const auto firstSample = firstPlayed != trace.end() ? reportedSample (*firstPlayed) : std::nullopt;

    if (! firstSample.has_value() || firstSample->first >= 0)
        return fail ("Ardour played no pre-roll before song zero: its first block lies at song sample "
                     + (firstSample ? juce::String (firstSample->first) : juce::String ("-")));

    std::cout << "pre-roll: the plug-in played from song sample " << firstSample->first << std::endl;

    // (c) The exported notes against the onsets they come from, the file where Ardour imports it
    // at the session's start: its first tick on song zero, before which no region can start.
    if (facts["midi_file"].isEmpty() || facts["midi_start"].isEmpty())
        return fail ("the host run exported no notes");

    juce::MidiFile midi;
    const juce::File midiFile (facts["midi_file"]);
    juce::FileInputStream in (midiFile);

    if (! in.openedOk() || ! midi.readFrom (in))
        return fail ("cannot read the exported MIDI file " + facts["midi_file"]);

    midi.convertTimestampTicksToSeconds();
    std::cout << "notes: the plug-in says its file starts at song second " << facts["midi_start"] << std::endl;
    std::vector<double> notes;

    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* event : *midi.getTrack (t))
            if (event->message.isNoteOn())
                notes.push_back (event->message.getTimeStamp());

    std::sort (notes.begin(), notes.end());

    // The file against the notes where the plug-in holds them on the song, as its editor shows
    // them and its sampler plays them: each within a millisecond (a tick is half of one).
    juce::StringArray heldLines;
    heldLines.addLines (juce::File (facts["plugin_notes"]).loadFileAsString());
    std::vector<double> held;

    for (const auto& line : heldLines)
        if (line.isNotEmpty() && line.getDoubleValue() >= 0.0)
            held.push_back (line.getDoubleValue());

    std::sort (held.begin(), held.end());

    if (held.size() != notes.size())
        return fail ("the file holds " + juce::String ((int) notes.size()) + " notes, the plug-in " + juce::String ((int) held.size())
                     + " from song zero on");

    double farthestMs = 0.0;

    for (size_t i = 0; i < notes.size(); ++i)
        farthestMs = std::max (farthestMs, std::abs (notes[i] - held[i]) * 1000.0);

    std::cout << "notes: the file's notes lie at most " << farthestMs << " ms from where the plug-in holds them" << std::endl;

    if (farthestMs > 1.0)
        return fail ("a note in the file lies " + juce::String (farthestMs, 2) + " ms from where the plug-in holds it on the song");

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
//==============================================================================
/** The last block the trace holds and whether it was played; empty before any. */
std::optional<TracedBlock> lastTracedBlock (const juce::File& trace)
{
    const auto blocks = readBlockTrace (trace);
    return blocks.empty() ? std::nullopt : std::optional<TracedBlock> (blocks.back());
}

/** Keys in the plug-in's own window, opened from the mixer strip as a user does, after one
    click into its notes: Ctrl+Z, with nothing to undo there, leaves Ardour's session alone (the
    take's import stays: the track still plays it), and Space starts Ardour's transport, a second
    Space stops it. Read from the plug-in's trace of the blocks Ardour hands it. Screenshots of
    each step go to the control folder. Empty when all held, else what failed. */
juce::String checkKeysInThePluginWindow (ArdourWindow& ardour, const ControlFolder& control, const ArdourWindow::Area& main)
{
    const auto shot = [&] (const char* name) { ardour.saveScreenshot (control.folder.getChildFile (juce::String ("keys-") + name + ".png")); };
    const auto failShown = [&] (const char* name, const juce::String& why) { shot (name); return why; };
    const auto trace = control.folder.getChildFile ("keys-blocks.txt");
    const auto rolling = [&] { const auto b = lastTracedBlock (trace); return b.has_value() && b->playing; };
    const auto until = [&] (auto&& done, double seconds)
    {
        for (double waited = 0.0; waited < seconds && ardour.isRunning(); waited += 0.05)
        {
            if (done())
                return true;

            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }

        return false;
    };

    // An earlier step of the road may have left the window open. Else the mixer's tab, then a
    // double click on the first entry of the take's strip: the plug-in, inserted ahead of the
    // fader. Ardour places both at these offsets in its window.
    if (! ardour.awaitWindow ("Zantic Drums", 0.0).has_value())
    {
        ardour.click (main.x + main.width - 22, main.y + 72);
        std::this_thread::sleep_for (std::chrono::milliseconds (1500));
        ardour.click (main.x + 331, main.y + 206, 2);
    }

    if (! ardour.awaitWindow ("Zantic Drums", 20.0).has_value())
        return failShown ("no-window", "double-clicking the plug-in in the mixer strip opened no window");

    const auto note = control.locate ("note", 20.0, ardour);

    if (! note.has_value())
        return failShown ("no-notes", "the plug-in's window shows no notes");

    const auto x = note->x, y = note->y;

    control.ask ("trace", trace.getFileName());

    if (const auto traced = control.await ("traced", 20.0, ardour); ! traced.has_value() || ! traced->startsWith ("1"))
        return "the plug-in did not trace its blocks";

    if (! until ([&] { return lastTracedBlock (trace).has_value(); }, 10.0) || rolling())
        return "Ardour's transport was not standing before the keys";

    ardour.click (x, y);
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    shot ("1-clicked");

    ardour.pressKey (x, y, "ctrl+z");
    std::this_thread::sleep_for (std::chrono::milliseconds (1000));
    ardour.pressKey (x, y, "space");

    if (! until (rolling, 10.0))
        return failShown ("2-not-rolling", "Space after a click into the notes did not start Ardour's transport");

    std::this_thread::sleep_for (std::chrono::milliseconds (1000));
    shot ("2-rolling");

    // The take lies under the playhead wherever the first play stopped: a track that plays
    // silence lost its region to an undo in Ardour.
    float loudest = 0.0f;

    for (const auto& block : readBlockTrace (trace))
        if (block.playing)
            loudest = std::max (loudest, block.inputPeak);

    ardour.pressKey (x, y, "space");

    if (! until ([&] { return ! rolling(); }, 10.0))
        return failShown ("3-still-rolling", "a second Space in the plug-in's window did not stop Ardour's transport");

    shot ("3-stopped");

    if (loudest <= 0.0f)
        return "Ctrl+Z in the plug-in's window changed Ardour's session: the take's track played silence";

    std::cout << "keys: Space in the plug-in's window started and stopped Ardour's transport; after Ctrl+Z there the take "
                 "still played (peak " << loudest << ")" << std::endl;
    return {};
}

/** The road of a user in Ardour's window: a new session with the dummy interface, the take
    imported as a track at zero, the plug-in on it (the session script does these as Ardour's
    import and insert do), the capture armed, the transport played from zero with the space bar
    and stopped with it, the capture stopped and its notes saved. Writes what the check needs. */
int drive (const juce::File& controlFolder, const juce::File& session, double takeSeconds, double playSeconds,
           const juce::File& factsFile, const juce::File& midiFile)
{
    const ControlFolder control { controlFolder };

    if (const auto written = writeTake (controlFolder.getChildFile ("take.wav"), takeSeconds); written.failed())
        return fail (written.getErrorMessage());

    ArdourWindow ardour;

    if (const auto started = ardour.start ({ "-n", "-a", "-N", session.getFullPathName(), "-T", "Zantic Timing" },
                                           controlFolder.getChildFile ("ardour.log"));
        started.failed())
        return fail (started.getErrorMessage());

    // The engine dialog offers the dummy interface the configuration names; its Start button
    // sits in the dialog's lower right corner. An Ardour that starts its engine unasked makes
    // the session all the same.
    // Once clicked, the button may turn into Stop while the engine starts: a dialog still there
    // is clicked again only after a long wait.
    std::optional<juce::String> made;
    std::optional<double> clickedAt;

    for (double waited = 0.0; waited < 120.0 && ardour.isRunning() && ! made.has_value(); waited += 0.5)
    {
        if (const auto setup = ardour.awaitWindow ("Audio/MIDI Setup", 0.0); setup && (! clickedAt || waited - *clickedAt > 20.0))
        {
            ardour.click (setup->x + setup->width - 60, setup->y + setup->height - 30);
            clickedAt = waited;
        }

        made = control.await ("session", 0.5, ardour);
    }

    if (! made.has_value() || ! made->startsWith ("1"))
        return fail ("the session script did not make the session: " + made.value_or ("no answer"));

    const auto editor = ardour.awaitWindow (" - Ardour", 30.0);

    if (! editor.has_value())
        return fail ("Ardour showed no editor window");

    control.ask ("arm", "take");

    if (const auto armed = control.await ("armed", 20.0, ardour); ! armed.has_value() || ! armed->startsWith ("1"))
        return fail ("the capture did not arm");

    // The space bar over the editor's empty track area, where no click is needed for the keys.
    const auto keyX = editor->x + editor->width / 2, keyY = editor->y + editor->height * 4 / 5;
    const auto trace = controlFolder.getChildFile ("blocks.txt");
    const auto until = [&] (auto&& done, double seconds)
    {
        for (double waited = 0.0; waited < seconds && ardour.isRunning(); waited += 0.05)
        {
            if (done())
                return true;

            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }

        return false;
    };

    const auto playing = [&] { const auto b = lastTracedBlock (trace); return b.has_value() && b->playing; };
    // A key that came before the window took keys is pressed again, as a user would.
    const auto toggleUntil = [&] (bool wanted)
    {
        for (int press = 0; press < 3; ++press)
        {
            ardour.pressKey (keyX, keyY, "space");

            if (until ([&] { return playing() == wanted; }, 10.0))
                return true;
        }

        return false;
    };

    if (! toggleUntil (true))
        return fail ("the transport did not start with the space bar");

    if (! until ([&] { const auto b = lastTracedBlock (trace);
                       return b && b->playing && b->samplePosition.value_or (0) >= (juce::int64) (playSeconds * takeSampleRate); },
                 playSeconds + 30.0))
        return fail ("the transport did not play to " + juce::String (playSeconds) + " s");

    if (! toggleUntil (false))
        return fail ("the transport did not stop with the space bar");

    control.ask ("stop", "");
    const auto stopped = control.await ("stopped", 20.0, ardour);
    const auto lines = juce::StringArray::fromLines (stopped.value_or (""));

    if (lines.size() < 2 || lines[0].isEmpty())
        return fail ("the capture made no file: " + stopped.value_or ("no answer"));

    // The facts so far first: a failed export still leaves the capture to be judged.
    juce::String facts = made->fromFirstOccurrenceOf ("\n", false, false);
    facts << "capture_file=" << lines[0] << "\ncapture_start=" << lines[1] << "\nblock_trace=" << trace.getFullPathName() << "\n";
    factsFile.replaceWithText (facts, false, false, "\n");

    control.ask ("export", midiFile.getFullPathName());
    const auto exported = control.await ("exported", 120.0, ardour).value_or ("0 no answer");

    if (! exported.startsWith ("1"))
        return fail ("the export failed: " + exported);

    // The keys' road saves the notes again, after edits of its own.
    const auto pluginNotes = controlFolder.getChildFile ("timing-notes.txt");
    controlFolder.getChildFile ("notes.txt").copyFileTo (pluginNotes);
    facts << "midi_file=" << midiFile.getFullPathName() << "\nmidi_start=" << exported.fromFirstOccurrenceOf ("\n", false, false).trim()
          << "\nplugin_notes=" << pluginNotes.getFullPathName() << "\n";
    factsFile.replaceWithText (facts, false, false, "\n");

    // The keys on the new instance first: they start from the notes as the capture left them.
    if (checkEditorKeys (ardour, control, *editor, session, controlFolder.getSiblingFile ("screenshots")) != 0)
        return 1;

    if (const auto failed = checkKeysInThePluginWindow (ardour, control, *editor); failed.isNotEmpty())
        return fail (failed);

    ardour.stop (20.0);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;

    for (int i = 2; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const juce::String mode (argc > 1 ? argv[1] : "");

    if (mode == "drive" && args.size() == 6)
        return drive (juce::File (args[0]), juce::File (args[1]), args[2].getDoubleValue(), args[3].getDoubleValue(),
                      juce::File (args[4]), juce::File (args[5]));

    if (mode == "check" && args.size() == 1)
        return check (juce::File (args[0]));

    std::cerr << "usage: zantic_ardour_timing drive <control folder> <session> <take seconds> <play seconds> <facts.txt> <notes.mid>"
                 " | check <facts.txt>" << std::endl;
    return 2;
}
