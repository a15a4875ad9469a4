/*
 * Runs the embedded drum network on audio mixed from the plug-in's own drum sounds and checks
 * where its onset row for each class peaks. The helpers decode the sounds, mix them at known
 * sample positions and apply the gate, the loudness step and the padding, because RunDrumInference
 * is called directly here and not through TranscribeDrums. The first test matches peaks to the
 * hits of a steady groove; the second plays closely spaced pairs and checks the distances between
 * peaks. Both are skipped when the runtime library is not beside the plug-in module.
 */
#include "analysis/ActivityGate.h"
#include "analysis/DrumDecoder.h"
#include "analysis/DrumInputLoudness.h"
#include "analysis/DrumModelRuntime.h"
#include "analysis/DrumModelSession.h"
#include "analysis/EmbeddedDrumModel.h"
#include "platform/Platform.h"
#include "platform/onnxruntime/InferenceRuntime.h"

#include "ZanticBinaryData.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
    // The shipped model in a session of its own; none without the runtime library.
    std::unique_ptr<DrumModelSession> loadEmbeddedModel()
    {
        if (! juce::File (GetPluginModuleFolder()).getChildFile (zantic::ort::InferenceRuntime::libraryFileName).existsAsFile())
            return {};

        // The runtime is bound before the session is created, and only once its library file is
        // known to exist.
        BindInferenceRuntime();
        auto session = std::make_unique<DrumModelSession>();
        // An ASSERT would not compile here, since it returns void from a function that returns a
        // value. A failed load is therefore recorded and the session still returned.
        EXPECT_TRUE (session->LoadDrumModelFromMemory (EmbeddedDrumModel::getData(), EmbeddedDrumModel::getSize()));
        return session;
    }

    std::vector<float> monoSample (const void* data, int size)
    {
        juce::WavAudioFormat wav;
        // The stream refers to the embedded bytes without copying them. The reader owns the
        // stream, and the final true deletes it if no reader can be made.
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (data, (size_t) size, false), true));

        if (reader == nullptr)
            return {};

        juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        std::vector<float> mono ((size_t) buffer.getNumSamples());

        // Dividing each channel by the channel count gives the average, so a stereo sound comes
        // out no louder than a mono one.
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (size_t i = 0; i < mono.size(); ++i)
                mono[i] += buffer.getSample (ch, (int) i) / (float) buffer.getNumChannels();

        return mono;
    }

    struct Groove
    {
        std::vector<float> audio;
        std::vector<int> onsets[3];   // sample positions of kick, snare, closed hi-hat
    };

    // The transcription's own front end: gate, loudness, whole hops.
    void applyFrontEnd (std::vector<float>& audio)
    {
        float peak = 0.0f;
        for (auto v : audio)
            peak = std::max (peak, std::abs (v));

        // The gate's level is a thousandth of the peak, 60 dB below it, so it follows the loudness
        // of the mix. The peak must be taken before the gate changes the samples.
        ApplyActivityGate (audio.data(), (int64_t) audio.size(), (float) ((double) peak * 0.001), ActivityGateParams{});
        NormaliseDrumInputLoudness (audio);
        // The integer division rounds up to whole hops: the groove's 352800 samples become 690 *
        // 512 = 353280. This comes after the loudness step so the zeros do not count in it.
        audio.resize ((audio.size() + 511) / 512 * 512, 0.0f);
    }

    void mix (std::vector<float>& into, const std::vector<float>& sound, int at, float gain)
    {
        // A sound that runs past the end is cut off there. The position must not be negative,
        // because it is cast to an unsigned index.
        for (size_t i = 0; i < sound.size() && (size_t) at + i < into.size(); ++i)
            into[(size_t) at + i] += sound[i] * gain;
    }

    // A 120 bpm groove of the plug-in's own sampler sounds: kick on 1 and 3, snare on 2 and 4,
    // hi-hat on eighths.
    Groove makeGroove()
    {
        const auto kick  = monoSample (ZanticBinaryData::drum_kick_wav,  ZanticBinaryData::drum_kick_wavSize);
        const auto snare = monoSample (ZanticBinaryData::drum_snare_wav, ZanticBinaryData::drum_snare_wavSize);
        const auto hat   = monoSample (ZanticBinaryData::drum_c_hh_wav,  ZanticBinaryData::drum_c_hh_wavSize);

        Groove g;
        g.audio.assign (44100 * 8, 0.0f);

        const auto place = [&g] (const std::vector<float>& sound, int at, float gain, int cls)
        {
            // A sound that failed to decode or would not fit whole is left out together with its
            // onset, so onsets lists only hits that are in the audio.
            if (sound.empty() || at + (int) sound.size() > (int) g.audio.size())
                return;

            mix (g.audio, sound, at, gain);
            g.onsets[cls].push_back (at);
        };

        // At 120 bpm a beat lasts half a second, 22050 samples, and 16 beats fill the 8 seconds.
        // The first hit is at 4410, so there is 0.1 s of lead-in.
        for (int beat = 0; beat < 16; ++beat)
            place (beat % 2 == 0 ? kick : snare, 4410 + beat * 22050, 1.0f, beat % 2 == 0 ? 0 : 1);

        for (int eighth = 0; eighth < 32; ++eighth)
            place (hat, 4410 + eighth * 11025, 0.5f, 2);

        // The onset positions stay valid, since the front end pads only at the end.
        applyFrontEnd (g.audio);
        return g;
    }

    // Frames where the row has a local maximum at or above the threshold.
    std::vector<int> peaks (const Block2d& block, int row, float threshold)
    {
        std::vector<int> found;

        for (int f = 0; f < block.getNumColumns(); ++f)
        {
            const auto v = block.at (row, f);
            // Outside the block the neighbour counts as -1, below any threshold used here, so the
            // first and last frames can be peaks too.
            const auto left  = f > 0 ? block.at (row, f - 1) : -1.0f;
            const auto right = f + 1 < block.getNumColumns() ? block.at (row, f + 1) : -1.0f;

            // Comparing with >= on the left and > on the right makes a flat top count once, at its
            // last frame: 0.95, 0.95, 0.2 gives only the second.
            if (v >= threshold && v >= left && v > right)
                found.push_back (f);
        }

        return found;
    }
}

// The shipped network, not a fixture: it must hear the hits of a plain groove at the decoder's
// default threshold, in the right class rows, and nowhere else.
TEST (EmbeddedDrumModel, FindsEveryHitOfAPlainGrooveInItsOwnClass)
{
    auto session = loadEmbeddedModel();
    if (session == nullptr)
        GTEST_SKIP() << "ONNX Runtime is not installed (scripts/setup --deps)";

    auto groove = makeGroove();
    AAudioToPitch::OutputResults result;
    ASSERT_TRUE (session->RunDrumInference (groove.audio.data(), (int32_t) groove.audio.size(), result));

    const auto& onset = *result.activations.at ("onset");
    const auto& velocity = *result.activations.at ("velocity");
    ASSERT_EQ (onset.getNumColumns(), (int) groove.audio.size() / 512);

    const char* names[] = { "kick", "snare", "closed hi-hat" };

    for (int cls = 0; cls < 3; ++cls)
    {
        SCOPED_TRACE (names[cls]);
        const auto found = peaks (onset, cls, 0.9f);
        int matched = 0;

        for (auto at : groove.onsets[cls])
        {
            // The nearest frame to the hit: 4410 / 512 = 8.6 gives frame 9, so a peak in frames 7
            // to 11 counts as a match.
            const auto frame = (int) std::lround (at / 512.0);
            const auto hit = std::find_if (found.begin(), found.end(), [frame] (int f) { return std::abs (f - frame) <= 2; });

            if (hit != found.end())
            {
                ++matched;
                EXPECT_GT (velocity.at (cls, *hit), 0.0f);
            }
        }

        EXPECT_EQ (matched, (int) groove.onsets[cls].size());

        // near-duplicates within the decoder's suppression width are its to drop; nothing else may fire
        for (auto f : found)
        {
            // The window here is 4 frames, wider than the 2 used for matching. Hi-hat hits lie
            // about 21.5 frames apart, so a peak midway between two of them still fails.
            const auto near = std::any_of (groove.onsets[cls].begin(), groove.onsets[cls].end(),
                                           [f] (int at) { return std::abs ((int) std::lround (at / 512.0) - f) <= 4; });
            EXPECT_TRUE (near) << "a peak at frame " << f << " far from every hit";
        }
    }

    for (int cls = 4; cls < 9; ++cls)
        EXPECT_TRUE (peaks (onset, cls, 0.9f).empty()) << "class " << cls << " fired on a groove without it";
}

// Flams, drags, fills and hi-hats opening and closing within a frame: at the decoder's default
// thresholds each class keeps one peak within its suppression width, and a closed and an open
// hi-hat never fire within a frame of each other, so what the activations show is what the
// decoder makes of them.
TEST (EmbeddedDrumModel, GivesOnePeakPerHitAndNeverBothHiHatsAtOnce)
{
    auto session = loadEmbeddedModel();
    if (session == nullptr)
        GTEST_SKIP() << "ONNX Runtime is not installed (scripts/setup --deps)";

    using namespace ZanticBinaryData;
    // The order must follow the network's class rows, because the figures index this array and the
    // checks below read found by the same numbers.
    const std::vector<float> sounds[] = {
        monoSample (drum_kick_wav, drum_kick_wavSize),   monoSample (drum_snare_wav, drum_snare_wavSize),
        monoSample (drum_c_hh_wav, drum_c_hh_wavSize),   monoSample (drum_o_hh_wav, drum_o_hh_wavSize),
        monoSample (drum_ltom_wav, drum_ltom_wavSize),   monoSample (drum_mtom_wav, drum_mtom_wavSize),
        monoSample (drum_htom_wav, drum_htom_wavSize),   monoSample (drum_crash_wav, drum_crash_wavSize),
        monoSample (drum_ride_wav, drum_ride_wavSize),
    };

    // The gap is in samples from the start of the first sound to the start of the second. With 512
    // samples to a frame, 400 is less than one frame, 520 just over one and 1100 a little over
    // two.
    struct Figure { const char* what; int first, second; int gap; float firstGain, secondGain; };
    const Figure figures[] = {
        { "snare flam",                 1, 1, 1100, 0.35f, 1.0f },
        { "snare drag",                 1, 1, 1700, 0.6f,  0.9f },
        { "open into closed hi-hat",    3, 2, 400,  0.8f,  0.7f },
        { "open, closed a frame later", 3, 2, 520,  0.6f,  1.0f },
        { "closed into open hi-hat",    2, 3, 600,  0.7f,  0.9f },
        { "closed, open at once",       2, 3, 200,  1.0f,  0.5f },
        { "hi-hats together",           2, 3, 0,    0.6f,  0.6f },
        { "high into mid tom",          6, 5, 1500, 0.9f,  0.9f },
        { "mid tom flam",               5, 5, 900,  0.5f,  1.0f },
        { "crash over ride",            8, 7, 300,  0.6f,  1.0f },
        { "kick double",                0, 0, 1800, 0.9f,  0.8f },
    };

    // Three rounds of 11 figures, 15000 samples apart, put the last one at 4410 + 32 * 15000 =
    // 484410, which leaves about a second of the 12 for it to ring out.
    std::vector<float> audio ((size_t) 44100 * 12, 0.0f);
    int at = 4410;

    for (int round = 0; round < 3; ++round)
        for (const auto& f : figures)
        {
            // The first sound gets weaker each round, by factors of 1, 0.8 and 0.6, while the
            // second keeps its gain. The snare flam's grace note thus goes from 0.35 to 0.28 to
            // 0.21.
            mix (audio, sounds[f.first], at, f.firstGain * (1.0f - 0.2f * (float) round));
            mix (audio, sounds[f.second], at + f.gap, f.secondGain);
            mix (audio, sounds[0], at, 0.7f);   // a kick under every figure, as in a groove
            // 15000 is not a multiple of 512, so the figures fall at different places within a
            // frame and the result does not hang on one alignment.
            at += 15000;
        }

    applyFrontEnd (audio);
    AAudioToPitch::OutputResults result;
    ASSERT_TRUE (session->RunDrumInference (audio.data(), (int32_t) audio.size(), result));
    const auto& onset = *result.activations.at ("onset");
    const auto frames = onset.getNumColumns();

    std::vector<int> found[numDrumClasses];

    for (int c = 0; c < numDrumClasses; ++c)
    {
        const auto& info = drumClassTable[(size_t) c];
        // Uses the decoder's own picker with the threshold and radius of each class, so the
        // distances checked are those between peaks the decoder would start from.
        found[c] = DrumDecoder::PickOnsetPeaks (onset.getRow (c), frames, info.defaultThreshold, info.peakRadius);

        // Starting at 1 and testing i < size leaves lists of no or one peak unchecked without the
        // subtraction running below zero; a class with a suppression of 0 sets no minimum
        // distance.
        for (size_t i = 1; i < found[c].size() && info.suppression > 0; ++i)
            EXPECT_GE (found[c][i] - found[c][i - 1], info.suppression)
                << info.name << " peaks at frames " << found[c][i - 1] << " and " << found[c][i];
    }

    // Every closed peak is compared with every open one, and the distance must be at least 2
    // frames: neither the same frame nor the next one is allowed.
    for (auto closed : found[2])
        for (auto open : found[3])
            EXPECT_GT (std::abs (closed - open), 1) << "closed hi-hat at " << closed << ", open at " << open;

    // the figures were heard at all
    EXPECT_GE (found[1].size(), 3u);
    // The distance checks above pass on empty lists, so minimum counts are needed to show that the
    // network responded.
    EXPECT_GE (found[2].size() + found[3].size(), 6u);
}
