/*
 * Checks the renderer used when the plugin runs as an ordinary effect: it passes or mutes the
 * host's audio, adds the audition and the current track's MIDI, and captures what the host plays
 * into a WAV file with a log of song positions. The tests act as the host. They fill in a
 * position, hand it to the PlayHeadState, then call processBlock with both, in that order, between
 * startCapture and stopCapture when a take is wanted. The file, the reported start and length, and
 * the logged snapshots are then compared with what was played, and two tests also build a
 * SongModelNonAra from the log.
 */
#include "playback/ZanticNonAraPlaybackRenderer.h"

#include "common/AllocationTracker.h"
#include "common/TestHome.h"
#include "model/SongModelNonAra.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <thread>
#include <vector>

namespace
{
struct ZanticNonAraPlaybackRendererTest  : ::testing::Test
{
    ZanticNonAraPlaybackRendererTest()
    {
        formats.registerBasicFormats();
        model.AddGroup ("t", "T", juce::Colours::red);
        renderer.setCurrentTrack ("t");
        renderer.prepareToPlay (44100.0, 512, 2);
    }

    // Per process: ctest runs these cases side by side, and one case's clean-up must not delete
    // another's folder.
    zantic::test::ScopedTempFolder temp;
    // A reference into temp, which therefore has to be declared first.
    const juce::File& folder = temp.folder;
    juce::AudioFormatManager formats;
    SynthFactory factory { &formats };
    PitchModel model { juce::ValueTree ("PitchViewer") };
    juce::MidiKeyboardState keyboard;
    PlayHeadState playHead;
    // Declared last so that it is destroyed first, while the factory, model and keyboard it was
    // given still exist.
    ZanticNonAraPlaybackRenderer renderer { &factory, model, keyboard };

    /** One host block at the song time; returns the output. A client that raises negative times
        to zero (as JUCE's VST3 client does) gives zero before the song's start. */
    juce::AudioBuffer<float> block (double seconds, bool playing, float level = 0.25f, bool timeRaisedToZero = false)
    {
        juce::AudioPlayHead::PositionInfo p;
        p.setIsPlaying (playing);
        p.setTimeInSeconds (timeRaisedToZero ? std::max (0.0, seconds) : seconds);
        p.setBpm (120.0);
        // At 120 BPM a second holds two quarters, so 12.5 s is quarter 25. The beat position stays
        // negative before the song's start even when the time is raised to zero, which leaves it
        // as the one reading that still tells where the block lies.
        p.setPpqPosition (seconds * 2.0);
        p.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        const juce::Optional<juce::AudioPlayHead::PositionInfo> position (p);

        juce::AudioBuffer<float> buffer (2, 512);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, level * (float) ((i * 7 + ch * 3) % 64 - 32) / 32.0f);

        // The state is updated before the block is processed, so that both arguments describe the
        // same moment.
        playHead.update (position, false);
        renderer.processBlock (buffer, position, playHead);
        return buffer;
    }
};
} // namespace

TEST_F (ZanticNonAraPlaybackRendererTest, ACaptureStartsAtTheFirstPlayingBlockAndKeepsItsLength)
{
    const auto file = folder.getChildFile ("take.wav");
    ASSERT_TRUE (renderer.startCapture (file).wasOk());
    EXPECT_TRUE (renderer.isCapturing());

    block (3.0, false);   // stopped: not captured
    // 86 blocks are 44032 samples, about 0.9985 s, so a length rounded to whole seconds would show
    // up as 1. The stopped block at 3.0 s must neither set the start nor add to the length.
    for (int b = 0; b < 86; ++b)
        block (12.5 + b * 512 / 44100.0, true);

    const auto result = renderer.stopCapture();
    EXPECT_EQ (result.file, file);
    EXPECT_DOUBLE_EQ (result.start, 12.5);
    EXPECT_DOUBLE_EQ (result.length, 86 * 512 / 44100.0);   // not rounded to whole seconds
    EXPECT_EQ (result.droppedSeconds, 0.0);
    EXPECT_TRUE (result.error.isEmpty());
    EXPECT_FALSE (renderer.isCapturing());
    EXPECT_FALSE (renderer.getCapturedSnapshots().empty());

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 86 * 512);
}

TEST_F (ZanticNonAraPlaybackRendererTest, ACaptureWithoutPlayingOrWithoutAFileLeavesNoClip)
{
    const auto file = folder.getChildFile ("empty.wav");
    ASSERT_TRUE (renderer.startCapture (file).wasOk());
    block (0.0, false);
    const auto result = renderer.stopCapture();
    // A start of -1 and a length of 0 mark a take during which the host never played; the file
    // itself was opened and stays on disk.
    EXPECT_EQ (result.start, -1.0);
    EXPECT_EQ (result.length, 0.0);
    EXPECT_TRUE (file.existsAsFile());

    // A file that can't be opened must leave the renderer idle, so that stopping afterwards gives
    // a result without a file.
    EXPECT_TRUE (renderer.startCapture (folder.getChildFile ("no/such/folder/x.wav")).failed());
    EXPECT_FALSE (renderer.isCapturing());
    EXPECT_EQ (renderer.stopCapture().file, juce::File());
}

TEST_F (ZanticNonAraPlaybackRendererTest, StoppedHostAudioPassesAndAuditionIsAdded)
{
    juce::AudioBuffer<float> expected (2, 512);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            expected.setSample (ch, i, 0.25f * (float) ((i * 7 + ch * 3) % 64 - 32) / 32.0f);

    auto out = block (1.0, false);
    // Compared for exact equality: with the host stopped and no key held, the audio must come
    // through untouched, without even a rounding error.
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (out.getSample (1, i), expected.getSample (1, i)) << i;

    // The audition is driven through the shared keyboard state and is mixed on top of the host
    // audio, so the check looks at the difference from the plain input.
    keyboard.noteOn (10, 38, 1.0f);
    out = block (1.0, false);
    float difference = 0.0f;
    for (int i = 0; i < 512; ++i)
        difference = std::max (difference, std::abs (out.getSample (0, i) - expected.getSample (0, i)));
    EXPECT_GT (difference, 1.0e-3f);
    keyboard.noteOff (10, 38, 0.0f);

    // Playing with the track's play-audio off silences the host audio.
    model.SetPlayAudio (model.FindGroup ("t"), true);
    model.SetPlayAudio (model.FindGroup ("t"), false);
    // The held note is stopped and a stopped block is run first, so that the silence checked at
    // 2.0 s depends on the host audio alone.
    renderer.getAudition().stopAllNotes();
    block (1.0, false);
    out = block (2.0, true);
    EXPECT_EQ (out.getMagnitude (0, 512), 0.0f);
}

TEST_F (ZanticNonAraPlaybackRendererTest, WithoutACurrentTrackThePlayingHostsAudioPasses)
{
    // Taken while the host is stopped, when audio passes regardless of the track's settings, to
    // give the level that the passing rows must reach.
    const auto reference = block (2.0, false);
    model.SetPlayAudio (model.FindGroup ("t"), false);

    struct Case { const char* name; std::function<void()> select; bool passes; };
    // The rows build on one another: the last removes the group of the track chosen in the third,
    // so a muted track has to open up again once its group is gone. Put first, it would leave no
    // group for the third row to mute by.
    const Case cases[] = {
        { "no track chosen",           [&] { renderer.setCurrentTrack ({}); },    true },
        { "track without a group",     [&] { renderer.setCurrentTrack ("x"); },   true },
        { "track with audio off",      [&] { renderer.setCurrentTrack ("t"); },   false },
        { "its group removed",         [&] { model.RemoveGroup ("t"); }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.select();
        const auto out = block (2.0, true);
        EXPECT_EQ (out.getMagnitude (0, 512), c.passes ? reference.getMagnitude (0, 512) : 0.0f);
    }
}

TEST_F (ZanticNonAraPlaybackRendererTest, RegionsOfOtherTracksAreIgnored)
{
    model.AddGroup ("u", "U", juce::Colours::blue);
    renderer.regionPlaced ("u", "clip.wav", 0.0, 1.0);
    EXPECT_TRUE (renderer.getMidiRenderer().getPlayer().getTracks().empty());

    // The player's key joins track and clip as "t|clip.wav", while the region calls take the two
    // parts separately.
    renderer.regionPlaced ("t", "clip.wav", 0.0, 1.0);
    EXPECT_NE (renderer.getMidiRenderer().getPlayer().getTrack ("t|clip.wav"), nullptr);
    renderer.regionRemoved ("t", "clip.wav");
    EXPECT_TRUE (renderer.getMidiRenderer().getPlayer().getTracks().empty());
}

namespace
{
/** A document state that knows only which clips each track holds. */
struct ClipLister  : PitchModelDocControllerCallbacks
{
    std::map<juce::String, std::vector<juce::String>> clips;   // track key -> result keys

    void analyseTrackNotes (juce::String) override                        {}
    void analyseRegionNotes (juce::String, juce::String) override         {}
    void analyseTrackSpectrogram (juce::String) override                  {}
    void analyseRegionSpectrogram (juce::String, juce::String) override   {}
    bool isAnalysing (juce::String) override                              { return false; }

    // Looks the track up without inserting it, so a track with no clips gives an empty list and
    // the map stays as the test filled it.
    std::vector<juce::String> getRegionKeys (juce::String track) override
    {
        const auto found = clips.find (track);
        return found != clips.end() ? found->second : std::vector<juce::String>();
    }
};
} // namespace

TEST_F (ZanticNonAraPlaybackRendererTest, ChoosingAnotherTrackPlaysThatTracksClipsOnly)
{
    // The clips of the track left behind went on sounding under the new track's mix (even once
    // deleted), and the new track's own clips stayed silent.
    ClipLister lister;
    lister.clips["t"] = { "t|a.wav" };
    lister.clips["u"] = { "u|b.wav", "u|c.wav" };
    // Set before the first track change: the two clips of "u" are never placed by a call, so the
    // list from here is the one way the renderer can find them.
    model.SetDocControllerCallbacks (&lister);
    model.AddGroup ("u", "U", juce::Colours::blue);
    renderer.regionPlaced ("t", "a.wav", 0.0, 1.0);

    struct Case { const char* what; const char* track; const char* playing; };
    const Case cases[] = {
        { "to a track with two clips", "u", "u|b.wav,u|c.wav" },
        { "back again",                "t", "t|a.wav" },
        { "to no track",               "",  "" },
    };

    auto& player = renderer.getMidiRenderer().getPlayer();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        renderer.setCurrentTrack (c.track);

        juce::StringArray playing;

        for (const auto& entry : player.getTracks())
            if (player.isTrackActive (entry.first))
                playing.add (entry.first);

        EXPECT_EQ (playing.joinIntoString (","), juce::String (c.playing));
        // The held tracks must equal the active ones in number, so clips of the track left behind
        // have to be removed and not just made inactive.
        EXPECT_EQ ((int) player.getTracks().size(), playing.size());
    }

    // The lister is local to this test and the model belongs to the fixture, so the pointer is
    // withdrawn before the lister goes out of scope.
    model.SetDocControllerCallbacks (nullptr);
}

//==============================================================================
namespace
{
/** A host's song: tempo and metre changes at bar lines, as quarter positions. */
struct ScriptedSong
{
    struct Segment { double startPpq, bpm; int numerator, denominator; };
    std::vector<Segment> segments;

    const Segment& segmentAt (double ppq) const
    {
        auto* found = &segments.front();
        // The last segment that begins at or before the position wins. The small tolerance lets a
        // position that rounding has left just under a change, such as 16 less a few 1e-12, count
        // as on it. A position before the first segment gets the first one, so the list must not
        // be empty.
        for (auto& s : segments)
            if (s.startPpq <= ppq + 1.0e-9)
                found = &s;
        return *found;
    }

    double secondsAt (double ppq) const
    {
        // Adds up the part of each segment that lies before the position. In the session test's
        // song, quarter 31.2 is 16 quarters at 120 BPM (8 s), 12 at 90 (8 s) and 3.2 more at 90
        // (2.133 s), 18.133 s together.
        double seconds = 0.0;
        for (size_t i = 0; i < segments.size(); ++i)
        {
            const auto end = i + 1 < segments.size() ? std::min (ppq, segments[i + 1].startPpq) : ppq;
            if (end > segments[i].startPpq)
                seconds += (end - segments[i].startPpq) * 60.0 / segments[i].bpm;
        }
        return seconds;
    }

    double ppqAt (double seconds) const
    {
        // The inverse of secondsAt, searched from the last segment down so that the first match is
        // the right one. In the same song, 10 s falls 2 s into the 90 BPM segment that starts at 8
        // s, giving 16 + 2 * 1.5 = quarter 19. Times below zero give 0.
        for (size_t i = segments.size(); i-- > 0;)
        {
            const auto start = secondsAt (segments[i].startPpq);
            if (seconds >= start)
                return segments[i].startPpq + (seconds - start) * segments[i].bpm / 60.0;
        }
        return 0.0;
    }

    /** (quarter position of the bar start, bar number from 1) of the bar holding the position. */
    std::pair<double, int> barAt (double ppq) const
    {
        // Walks bar by bar, carrying the bar start from one segment into the next, which is why
        // changes have to lie on bar lines. For quarter 31.2 it passes four bars up to 16, three
        // up to 28 and one of three quarters up to 31, and returns { 31, 9 }.
        double barStart = 0.0;
        int number = 1;
        for (size_t i = 0; i < segments.size(); ++i)
        {
            const auto length = segments[i].numerator * 4.0 / segments[i].denominator;
            const auto end = i + 1 < segments.size() ? segments[i + 1].startPpq : std::numeric_limits<double>::max();
            while (barStart + length <= std::min (ppq, end) + 1.0e-9)
            {
                barStart += length;
                ++number;
            }
            if (ppq < end)
                break;
        }
        return { barStart, number };
    }
};

// How much the simulated host tells: vst3Like gives the sample position and the last bar's start,
// withoutBarStart leaves out both, and withBarCount gives both and a bar count as well. Time, beat
// position, tempo and metre are given in each case.
enum class HostKind { vst3Like, withoutBarStart, withBarCount };
} // namespace

TEST_F (ZanticNonAraPlaybackRendererTest, AScriptedSessionIsCapturedSampleForSampleWithTheHostsBarGrid)
{
    // 120 BPM 4/4, 90 BPM from bar 5, 3/4 from bar 8, 140 BPM from bar 11.
    const ScriptedSong song { { { 0.0, 120.0, 4, 4 }, { 16.0, 90.0, 4, 4 }, { 28.0, 90.0, 3, 4 }, { 37.0, 140.0, 3, 4 } } };
    constexpr double rate = 44100.0;

    struct Case { const char* what; HostKind host; };
    const Case cases[] = { { "host giving bar starts", HostKind::vst3Like },
                           { "host leaving bar starts out", HostKind::withoutBarStart },
                           { "host counting bars", HostKind::withBarCount } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = folder.getChildFile ("session" + juce::String ((int) c.host) + ".wav");
        ASSERT_TRUE (renderer.startCapture (file).wasOk());

        // A fixed seed gives the three hosts the same block sizes and samples, so a failure can be
        // repeated.
        juce::Random random (42);
        std::vector<float> played[2];
        auto hostSeconds = song.secondsAt (9.3);   // mid-bar 3
        bool jumped = false;
        size_t allocations = 0;

        auto hostBlock = [&] (bool playing, int n)
        {
            const auto ppq = song.ppqAt (hostSeconds);
            const auto& segment = song.segmentAt (ppq);
            juce::AudioPlayHead::PositionInfo p;
            p.setIsPlaying (playing);
            p.setIsLooping (true);
            p.setTimeInSeconds (hostSeconds);
            p.setPpqPosition (ppq);
            p.setBpm (segment.bpm);
            p.setTimeSignature (juce::AudioPlayHead::TimeSignature { segment.numerator, segment.denominator });
            if (c.host != HostKind::withoutBarStart)
            {
                p.setTimeInSamples ((int64_t) std::llround (hostSeconds * rate));
                p.setPpqPositionOfLastBarStart (song.barAt (ppq).first);
            }
            // The host counts bars from zero and barAt from one, so the bar at quarter 31 is sent
            // as 8 and must be logged as 9.
            if (c.host == HostKind::withBarCount)
                p.setBarCount (song.barAt (ppq).second - 1);
            const juce::Optional<juce::AudioPlayHead::PositionInfo> position (p);

            // Values a 16-bit file holds exactly.
            juce::AudioBuffer<float> buffer (2, n);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (ch, i, (float) (random.nextInt (32000) - 16000) / 32768.0f);
            // Copied before processing, because processBlock works in place and the input would
            // otherwise be lost for the comparison.
            const juce::AudioBuffer<float> input (buffer);

            playHead.update (position, false);
            {
                // The tracker covers processBlock alone; the growing vectors and the buffers of
                // the test itself stay outside the count.
                zantic::test::ScopedAllocationTracker tracker;
                renderer.processBlock (buffer, position, playHead);
                allocations += tracker.count();
            }

            for (int ch = 0; ch < 2 && playing; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i));   // passes unchanged
                    played[ch].push_back (input.getSample (ch, i));
                }

            // Song time advances only while playing, by exactly the block's length, so the next
            // block continues without a gap.
            if (playing)
                hostSeconds += n / rate;

            // Faster than real time: let the writer keep up, as it does at the host's pace.
            while (const auto* capture = renderer.getCaptureProcessor())
                if (capture->getSamplesWritten() - capture->getSamplesInFile() < (int64_t) rate * 5)
                    break;
                else
                    juce::Thread::sleep (1);
        };

        for (int b = 0; b < 5; ++b)
            hostBlock (false, 512);   // the host is stopped: nothing is captured

        // Plays to bar 13, loops back into bar 9, after the metre change, and plays on across
        // the tempo change.
        while (song.ppqAt (hostSeconds) < 40.0 || ! jumped)
        {
            // Blocks of 1 to 2048 samples, often larger than the 512 that were prepared and seldom
            // aligned with a bar line or a tempo change.
            hostBlock (true, 1 + random.nextInt (2048));

            if (! jumped && song.ppqAt (hostSeconds) >= 44.0)
            {
                // Quarter 31.2 is 18.133 s. From there the host plays up to quarter 40 again, so
                // the stretch from 31.2 to 40 is in the file twice.
                hostSeconds = song.secondsAt (31.2);
                jumped = true;
            }
        }

        EXPECT_EQ (allocations, 0u);   // the audio thread's capture path allocates nothing

        const auto result = renderer.stopCapture();
        const auto total = (int) played[0].size();
        EXPECT_EQ (result.file, file);
        EXPECT_NEAR (result.start, song.secondsAt (9.3), 1.0e-12);
        // The length counts the audio that was played, not the distance in the song, so the looped
        // stretch contributes both times.
        EXPECT_DOUBLE_EQ (result.length, total / rate);
        EXPECT_EQ (result.droppedSeconds, 0.0);
        EXPECT_TRUE (result.error.isEmpty());

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
        ASSERT_NE (reader, nullptr);
        ASSERT_EQ (reader->lengthInSamples, total);
        juce::AudioBuffer<float> back (2, total);
        reader->read (&back, 0, total, 0, true, true);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < total; ++i)
                ASSERT_EQ (back.getSample (ch, i), played[ch][(size_t) i]) << "channel " << ch << " sample " << i;

        // Every logged position lies on the host's grid.
        const auto& snapshots = renderer.getCapturedSnapshots();
        ASSERT_GE (snapshots.size(), 12u);
        for (const auto& s : snapshots)
        {
            const auto& segment = song.segmentAt (s.ppqPosition);
            const auto [barStart, barNumber] = song.barAt (s.ppqPosition);
            EXPECT_NEAR (s.timeSeconds, song.secondsAt (s.ppqPosition), 1.0e-9);
            EXPECT_EQ (s.bpm, segment.bpm);
            EXPECT_EQ (s.timeSigNumerator, segment.numerator);
            EXPECT_NEAR (s.ppqOfLastBarStart, barStart, 1.0e-9);
            EXPECT_EQ (s.barNumber, barNumber) << "at quarter " << s.ppqPosition;
        }

        // The song built from the log has the host's tempo, metre and bars where the host played.
        SongModelNonAra songModel;
        songModel.AddPlayHeadSnapshots (snapshots);
        // The probes lie between quarter 9.3, where the take began, and 44, where it jumped. They
        // touch all four segments: 10 and 14.5 in the first, 18.2 and 26 in the second, 29.5 and
        // 33.7 in the third, and the last two in the fourth. 33.7 and 38.1 were played twice, so
        // the second pass must not disturb the bars of the first.
        for (const auto probe : { 10.0, 14.5, 18.2, 26.0, 29.5, 33.7, 38.1, 42.9 })
        {
            SCOPED_TRACE (probe);
            const auto seconds = song.secondsAt (probe);
            const auto& segment = song.segmentAt (probe);
            const auto [barStart, barNumber] = song.barAt (probe);
            EXPECT_EQ (songModel.GetTempoAt (seconds), segment.bpm);
            EXPECT_EQ (songModel.GetBarSignatureAt (seconds).numerator, segment.numerator);

            const auto& bars = songModel.GetBars();
            // A bar includes its start and excludes its end, so a time on a bar line belongs to
            // the bar that begins there.
            const auto bar = std::find_if (bars.begin(), bars.end(), [&] (const CapturedBar& b)
                                           { return b.startSeconds <= seconds && seconds < b.endSeconds; });
            ASSERT_NE (bar, bars.end());
            EXPECT_EQ (bar->number, barNumber);
            EXPECT_NEAR (bar->startSeconds, song.secondsAt (barStart), 1.0e-6);
        }
    }
}

// Audio at a new rate or channel count went on into the file declared at the first one, so
// everything after the change played at the wrong speed or in the wrong channels.
TEST_F (ZanticNonAraPlaybackRendererTest, AnotherSampleRateOrChannelCountEndsTheTakeAndStartsANewOne)
{
    struct Case { const char* what; double rate; int blockSize, channels; bool newTake; };
    // The block size is not part of the file's format, so the second row goes on in the same file
    // although its blocks are eight times as large.
    const Case cases[] = {
        { "the same setup again", 44100.0, 512, 2, false },
        { "larger blocks", 44100.0, 4096, 2, false },
        { "one channel fewer", 44100.0, 256, 1, true },
        { "another sample rate", 48000.0, 512, 2, true },
    };

    // Numbers the file names and seeds the random samples, so takes differ from one another and
    // audio ending up in the wrong file would be noticed.
    int take = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Returns to the first format, since the previous row may have left one channel or another
        // rate behind.
        renderer.prepareToPlay (44100.0, 512, 2);
        const auto file = folder.getChildFile ("take" + juce::String (++take) + ".wav");
        ASSERT_TRUE (renderer.startCapture (file).wasOk());

        juce::Random random (take);
        double seconds = 5.0;

        // Plays blocks at the song time and returns what was played, one channel per buffer channel.
        auto play = [&] (int numBlocks, int blockSize, int channels, double rate)
        {
            juce::AudioBuffer<float> played (channels, 0);

            for (int b = 0; b < numBlocks; ++b)
            {
                juce::AudioBuffer<float> buffer (channels, blockSize);
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (ch, i, (float) (random.nextInt (32000) - 16000) / 32768.0f);

                const auto at = played.getNumSamples();
                // Grows the record by one block while keeping what it holds; the new part is then
                // filled by the copy below.
                played.setSize (channels, at + blockSize, true, true);
                for (int ch = 0; ch < channels; ++ch)
                    played.copyFrom (ch, at, buffer, ch, 0, blockSize);

                juce::AudioPlayHead::PositionInfo p;
                p.setIsPlaying (true);
                p.setTimeInSeconds (seconds);
                const juce::Optional<juce::AudioPlayHead::PositionInfo> position (p);
                playHead.update (position, false);
                renderer.processBlock (buffer, position, playHead);
                // Time runs at the rate of the current setup: 20 blocks of 512 last 0.232 s at
                // 44100 Hz but 0.213 s at 48000 Hz.
                seconds += blockSize / rate;
            }

            return played;
        };

        // Compares rate, channel count, length and then the samples. The ASSERT macros leave this
        // lambda and not the test, so a mismatch here is recorded and the remaining checks still
        // run.
        auto expectFileHolds = [] (const juce::File& f, double rate, const juce::AudioBuffer<float>& audio)
        {
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (f), true));
            ASSERT_NE (reader, nullptr) << f.getFullPathName();
            EXPECT_EQ (reader->sampleRate, rate);
            ASSERT_EQ ((int) reader->numChannels, audio.getNumChannels());
            ASSERT_EQ (reader->lengthInSamples, audio.getNumSamples());
            juce::AudioBuffer<float> back (audio.getNumChannels(), audio.getNumSamples());
            reader->read (&back, 0, audio.getNumSamples(), 0, true, true);
            for (int ch = 0; ch < audio.getNumChannels(); ++ch)
                for (int i = 0; i < audio.getNumSamples(); ++i)
                    ASSERT_EQ (back.getSample (ch, i), audio.getSample (ch, i)) << "channel " << ch << " sample " << i;
        };

        const auto before = play (20, 512, 2, 44100.0);
        // Releasing and preparing again is what a host does around a change of setup. The take
        // must survive the release, as it isn't known yet whether the format will differ.
        renderer.releaseResources();
        EXPECT_TRUE (renderer.isCapturing());
        renderer.prepareToPlay (c.rate, c.blockSize, c.channels);
        // Kept before the second call of play, which moves seconds on; for the rows with a new
        // take this is the expected start, about 5.232 s.
        const auto secondsAtChange = seconds;
        const auto after = play (20, c.blockSize, c.channels, c.rate);
        EXPECT_TRUE (renderer.isCapturing());

        const auto result = renderer.stopCapture();
        EXPECT_TRUE (result.error.isEmpty()) << result.error;

        if (! c.newTake)
        {
            EXPECT_TRUE (result.earlierTakes.empty());
            EXPECT_EQ (result.file, file);
            EXPECT_EQ (result.start, 5.0);
            // Without a format change the file must hold both stretches in a row: for the larger
            // blocks, 10240 + 81920 = 92160 samples at one rate.
            juce::AudioBuffer<float> all (2, before.getNumSamples() + after.getNumSamples());
            for (int ch = 0; ch < 2; ++ch)
            {
                all.copyFrom (ch, 0, before, ch, 0, before.getNumSamples());
                all.copyFrom (ch, before.getNumSamples(), after, ch, 0, after.getNumSamples());
            }
            EXPECT_DOUBLE_EQ (result.length, all.getNumSamples() / 44100.0);
            expectFileHolds (file, 44100.0, all);
            continue;
        }

        // The first take ends whole in its own format; the second starts where the change was heard.
        ASSERT_EQ (result.earlierTakes.size(), 1u);
        const auto& first = result.earlierTakes[0];
        EXPECT_EQ (first.file, file);
        EXPECT_TRUE (first.hostPlayed);
        EXPECT_EQ (first.start, 5.0);
        EXPECT_DOUBLE_EQ (first.length, before.getNumSamples() / 44100.0);
        EXPECT_TRUE (first.error.isEmpty());
        expectFileHolds (file, 44100.0, before);

        // The second take's name comes from the first one's: "take3.wav" is followed by
        // "take3_2.wav" in the same folder.
        EXPECT_EQ (result.file, folder.getChildFile ("take" + juce::String (take) + "_2.wav"));
        EXPECT_TRUE (result.hostPlayed);
        EXPECT_DOUBLE_EQ (result.start, secondsAtChange);
        // Measured at the new rate, since this file is declared with it; the first take's length
        // above uses 44100.
        EXPECT_DOUBLE_EQ (result.length, after.getNumSamples() / c.rate);
        expectFileHolds (result.file, c.rate, after);
    }
}

TEST_F (ZanticNonAraPlaybackRendererTest, ARendererDestroyedDuringACaptureLeavesACompleteFile)
{
    const auto file = folder.getChildFile ("abandoned.wav");
    {
        // A renderer of its own, limited to the inner scope. It is destroyed while the take is
        // still running and without a stopCapture, so its destructor has to write out the pending
        // audio and complete the file's header.
        ZanticNonAraPlaybackRenderer doomed { &factory, model, keyboard };
        doomed.prepareToPlay (44100.0, 512, 2);
        ASSERT_TRUE (doomed.startCapture (file).wasOk());

        juce::AudioPlayHead::PositionInfo p;
        p.setIsPlaying (true);
        const juce::Optional<juce::AudioPlayHead::PositionInfo> position (p);
        playHead.update (position, false);

        for (int b = 0; b < 30; ++b)
        {
            juce::AudioBuffer<float> buffer (2, 512);
            buffer.clear();
            buffer.setSample (0, 0, 0.25f);
            doomed.processBlock (buffer, position, playHead);
        }
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    ASSERT_NE (reader, nullptr);
    // All 30 blocks, 15360 samples, must be readable, including those that were still waiting to
    // be written when the renderer went away.
    EXPECT_EQ (reader->lengthInSamples, 30 * 512);
}

TEST_F (ZanticNonAraPlaybackRendererTest, TheCaptureStartIsTheTimeOfTheFirstBlockInTheFile)
{
    // The host keeps playing while the file is being opened: blocks that pass meanwhile are not
    // in the file and must not set the start. Each block carries its own index as its samples.
    const auto file = folder.getChildFile ("while-playing.wav");
    // These two atomics are how the threads talk to each other: the audio thread publishes how
    // many blocks have passed, and the test tells it when to end.
    std::atomic<int> blocksPlayed { 0 };
    std::atomic<bool> keepPlaying { true };

    std::thread audioThread ([&]
    {
        for (int b = 0; keepPlaying.load(); ++b)
        {
            juce::AudioPlayHead::PositionInfo p;
            p.setIsPlaying (true);
            p.setTimeInSeconds (b * 512 / 44100.0);
            const juce::Optional<juce::AudioPlayHead::PositionInfo> position (p);

            // The index is split over both channels: the file may take long enough to open for
            // tens of thousands of blocks to pass, more than one 16-bit channel can number.
            juce::AudioBuffer<float> buffer (2, 512);
            // Block 300 is written as 1 on the left and 44 on the right. Both parts are whole
            // 16-bit steps, so they come back from the file exactly.
            juce::FloatVectorOperations::fill (buffer.getWritePointer (0), (float) (b >> 8) / 32768.0f, 512);
            juce::FloatVectorOperations::fill (buffer.getWritePointer (1), (float) (b & 255) / 32768.0f, 512);

            playHead.update (position, false);
            renderer.processBlock (buffer, position, playHead);
            blocksPlayed = b + 1;
            std::this_thread::yield();
        }
    });

    auto waitForBlocks = [&] (int n) { for (const auto target = blocksPlayed.load() + n; blocksPlayed.load() < target;) std::this_thread::yield(); };

    // Lets blocks pass before the capture is started and again after it, so the file opens in the
    // middle of playback and has audio in it afterwards.
    waitForBlocks (20);
    const auto started = renderer.startCapture (file);
    waitForBlocks (20);
    keepPlaying = false;
    // Joined before the first ASSERT, because a failing one returns from the test, and destroying
    // a thread that is still joinable would end the process.
    audioThread.join();
    ASSERT_TRUE (started.wasOk());
    const auto result = renderer.stopCapture();

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    ASSERT_NE (reader, nullptr);
    ASSERT_GT (reader->lengthInSamples, 0);
    juce::AudioBuffer<float> first (2, 1);
    reader->read (&first, 0, 1, 0, true, true);
    // Puts the index back together, 1 * 256 + 44 = 300, so the audio itself says which block came
    // first. The reported start must be that block's time, here 300 * 512 / 44100, about 3.483 s.
    const auto firstBlock = juce::roundToInt (first.getSample (0, 0) * 32768.0f) * 256
                            + juce::roundToInt (first.getSample (1, 0) * 32768.0f);
    EXPECT_DOUBLE_EQ (result.start, firstBlock * 512 / 44100.0);
    EXPECT_DOUBLE_EQ (result.length, reader->lengthInSamples / 44100.0);
}

TEST_F (ZanticNonAraPlaybackRendererTest, SongTimeFromTheSampleCountIncludesAudioThatFoundTheRingFull)
{
    // A ring of 1,000 samples and blocks of 2,048: every block drops most of itself. A host
    // giving no time leaves the log to count samples.
    renderer.prepareToPlay (100.0, 2048, 1);
    ASSERT_TRUE (renderer.startCapture (folder.getChildFile ("overflow.wav")).wasOk());

    for (int b = 0; b < 6; ++b)
    {
        juce::AudioPlayHead::PositionInfo p;
        p.setIsPlaying (true);
        // A block of 2048 samples at 100 Hz lasts 20.48 s, which is 40.96 quarters at 120 BPM. No
        // time in seconds or samples is set.
        p.setPpqPosition (b * 40.96);
        p.setBpm (120.0);
        const juce::Optional<juce::AudioPlayHead::PositionInfo> position (p);
        juce::AudioBuffer<float> buffer (1, 2048);
        buffer.clear();
        playHead.update (position, false);
        renderer.processBlock (buffer, position, playHead);
    }

    const auto result = renderer.stopCapture();
    EXPECT_GT (result.droppedSeconds, 0.0);
    // Six blocks are 12288 samples, or 122.88 s. Dropped audio is reported in droppedSeconds but
    // does not shorten the file.
    EXPECT_DOUBLE_EQ (result.length, 6 * 2048 / 100.0) << "the file spans what was played: its gaps are silent";
    const auto& snapshots = renderer.getCapturedSnapshots();
    ASSERT_EQ (snapshots.size(), 6u);
    // The log has to count the samples that were played, not those that fitted into the ring;
    // otherwise the second position would come out well below 20.48 s.
    for (size_t b = 0; b < snapshots.size(); ++b)
        EXPECT_DOUBLE_EQ (snapshots[b].timeSeconds, b * 20.48) << b;
}

TEST_F (ZanticNonAraPlaybackRendererTest, ACaptureArmedDuringAPreRollStartsAtItsFirstBlockBeforeZero)
{
    // A count-in plays at negative song times; the first of those blocks is the start of the file,
    // and later blocks before zero must not move it.
    struct Case { const char* what; double firstBlockSeconds; int blocks; bool timeRaisedToZero; };
    // The rows with 172 blocks last about 1.997 s and end just before 1 s in the song; those with
    // 20 blocks last 0.232 s and end before zero. The 260 blocks last about 3.019 s, beginning one
    // 4/4 bar before the start, which is 2 s at 120 BPM.
    const Case cases[] = {
        { "pre-roll into the song",                 -1.0, 172, false },
        { "all of it before zero",                  -3.0,  20, false },
        { "pre-roll, its time raised to zero",      -1.0, 172, true },
        { "all before zero, its time raised to zero", -3.0, 20, true },
        { "a bar's count-in into the song",         -2.0, 260, false },
        { "a bar's count-in, its time raised to zero", -2.0, 260, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = folder.getChildFile (juce::String (c.what).replaceCharacter (' ', '-') + ".wav");
        ASSERT_TRUE (renderer.startCapture (file).wasOk());

        for (int b = 0; b < c.blocks; ++b)
            block (c.firstBlockSeconds + b * 512 / 44100.0, true, 0.25f, c.timeRaisedToZero);

        const auto result = renderer.stopCapture();
        EXPECT_TRUE (result.hostPlayed);
        // Holds for the raised rows too, where the seconds read 0: the start then has to come from
        // the beat position, quarter -2 for a start of -1 s.
        EXPECT_NEAR (result.start, c.firstBlockSeconds, 1.0e-12);
        EXPECT_DOUBLE_EQ (result.length, c.blocks * 512 / 44100.0);

        // The logged positions, and the bars built from them, lie where the host played them.
        const auto& snapshots = renderer.getCapturedSnapshots();
        ASSERT_FALSE (snapshots.empty());
        // Half a second per quarter at 120 BPM. A raised time taken over unchanged would log 0 s
        // for the negative quarters and fail here.
        for (const auto& s : snapshots)
            EXPECT_NEAR (s.timeSeconds, s.ppqPosition * 0.5, 1.0e-9) << "at quarter " << s.ppqPosition;

        SongModelNonAra song;
        song.AddPlayHeadSnapshots (snapshots);
        ASSERT_GE (song.GetBars().size(), 2u);
        // The bars begin at the song's zero and not at the count-in, with the second one 2 s
        // later, even for the rows whose audio ends before zero.
        EXPECT_NEAR (song.GetBars()[0].startSeconds, 0.0, 1.0e-9);
        EXPECT_NEAR (song.GetBars()[1].startSeconds, 2.0, 1.0e-9);
    }
}

TEST_F (ZanticNonAraPlaybackRendererTest, ACaptureBegunInARaisedCountInStartsOnTheSampleTheHostPlayed)
{
    // A host that rolls from zero after a pre-roll (as Ardour does for its latency) plays the
    // pre-roll's first block at a negative sample, which the VST3 client raises to zero; only the
    // beat position, rounded by the host to 1/1920 of a beat, tells the time there. The blocks that
    // follow have exact sample positions, and they fix the start to the sample. A host that jumps
    // after the count-in leaves the count-in's reading in place.
    struct Case { const char* what; int64_t firstSample; std::vector<int> blockSizes; int64_t jumpAfterCountIn; };
    // In the third row the blocks start at -700, -188 and 324, so the first exact position is 324.
    // Taking off the 1024 samples played before it gives -700 again.
    const Case cases[] = {
        { "a pre-roll split at zero, as Ardour plays it", -272,  { 272, 240, 512, 512 }, 0 },
        { "a pre-roll over several blocks",               -1776, { 512, 512, 512, 240, 512, 512 }, 0 },
        { "a pre-roll ending in the middle of a block",   -700,  { 512, 512, 512 }, 0 },
        { "a jump to a loop after the count-in",          -272,  { 272, 512, 512 }, 44100 * 8 },
    };
    constexpr double rate = 44100.0, ticksPerBeat = 1920.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (renderer.startCapture (folder.getChildFile (juce::String (c.what).replaceCharacter (' ', '-') + ".wav")).wasOk());
        auto sample = c.firstSample;
        double firstReading = 0.0;

        for (size_t b = 0; b < c.blockSizes.size(); ++b)
        {
            // The jump applies from sample zero on, so in the last row the block after the
            // count-in reports 352800 where 0 would have followed on.
            const auto host = sample + (sample >= 0 ? c.jumpAfterCountIn : 0);
            // Rounds to the host's tick, which loses the exact sample: -272 is -23.68 ticks and
            // becomes -24, or -0.0125 beats. That reads as -0.00625 s, which is sample -275.625
            // and so more than three samples early.
            const auto beats = std::round (host / rate * 2.0 * ticksPerBeat) / ticksPerBeat;
            juce::AudioPlayHead::PositionInfo p;
            p.setIsPlaying (true);
            p.setTimeInSamples (std::max<int64_t> (0, host));
            p.setTimeInSeconds (std::max<int64_t> (0, host) / rate);
            p.setBpm (120.0);
            p.setPpqPosition (beats);
            const juce::Optional<juce::AudioPlayHead::PositionInfo> position (p);

            juce::AudioBuffer<float> buffer (2, c.blockSizes[b]);
            buffer.clear();
            playHead.update (position, false);
            renderer.processBlock (buffer, position, playHead);

            if (b == 0)
                firstReading = beats * 0.5;

            sample += c.blockSizes[b];
        }

        const auto result = renderer.stopCapture();
        ASSERT_TRUE (result.hostPlayed);
        // Makes sure the row tests something: if the rounded reading already fell on the true
        // sample, the correction by later blocks would not be needed.
        ASSERT_NE (firstReading * rate, (double) c.firstSample) << "the case must round the count-in's beat position";
        // Without a jump, the later exact positions fix the start to the true sample. After a jump
        // they say nothing about the count-in, so the rounded reading stands.
        const auto expected = c.jumpAfterCountIn == 0 ? c.firstSample / rate : firstReading;
        EXPECT_NEAR (result.start * rate, expected * rate, 1.0e-6) << "first sample " << c.firstSample;
    }
}

TEST_F (ZanticNonAraPlaybackRendererTest, AuditionSoundsInBlocksLargerThanPrepared)
{
    // Hosts may send more samples than prepareToPlay announced; the audition stayed silent then.
    juce::AudioPlayHead::PositionInfo p;
    p.setIsPlaying (false);
    const juce::Optional<juce::AudioPlayHead::PositionInfo> position (p);
    playHead.update (position, false);

    // The first size equals the prepared 512; the other two exceed it and must sound as well.
    for (const auto blockSize : { 512, 1500, 4096 })
    {
        SCOPED_TRACE (blockSize);
        // Ends the previous row's note, so that each size has to start its own.
        renderer.getAudition().stopAllNotes();
        keyboard.noteOn (10, 38, 1.0f);

        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        renderer.processBlock (buffer, position, playHead);
        // The buffer went in cleared and the host is stopped, so any level here comes from the
        // audition. It has to be heard within the first 512 samples, not just somewhere in the
        // longer block.
        EXPECT_GT (buffer.getMagnitude (0, 0, 512), 1.0e-3f);
        keyboard.noteOff (10, 38, 0.0f);
    }
}
