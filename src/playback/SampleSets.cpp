/*
 * Describes two fixed sets of samples held in the program's binary data, piano and drums, and
 * picks one by name. Each set is a function-local static, built on the first call and shared by
 * later callers through a const reference.
 */
#include "playback/SampleSets.h"

#include "ZanticBinaryData.h"

namespace
{
constexpr float pianoRelease = 0.08f;

SampleEntry drum (const char* name, const char* data, int size, int note)
{
    // The three note numbers are equal, so a drum covers a single key.
    return { name, data, (int32_t) size, note, note, note, 0.0f, 0.0f };
}
} // namespace

const SampleSet& pianoSampleSet()
{
    namespace bd = ZanticBinaryData;
    // The second and third note numbers join without gap or overlap: 21-42, 43-54, 55-66, 67-121.
    // Moving one limit means moving its neighbour.
    static const SampleSet set {
        { "F#5", bd::piano_Fs5_wav, bd::piano_Fs5_wavSize, 78, 67, 121, 0.0f, pianoRelease },
        { "F#4", bd::piano_Fs4_wav, bd::piano_Fs4_wavSize, 66, 55, 66, 0.0f, pianoRelease },
        { "F#3", bd::piano_Fs3_wav, bd::piano_Fs3_wavSize, 54, 43, 54, 0.0f, pianoRelease },
        { "F#2", bd::piano_Fs2_wav, bd::piano_Fs2_wavSize, 42, 21, 42, 0.0f, pianoRelease },
    };
    return set;
}

const SampleSet& drumSampleSet()
{
    namespace bd = ZanticBinaryData;
    static const SampleSet set {
        drum ("kick",  bd::drum_kick_wav,  bd::drum_kick_wavSize,  36),
        drum ("snare", bd::drum_snare_wav, bd::drum_snare_wavSize, 38),
        drum ("c_hh",  bd::drum_c_hh_wav,  bd::drum_c_hh_wavSize,  42),
        drum ("o_hh",  bd::drum_o_hh_wav,  bd::drum_o_hh_wavSize,  46),
        drum ("ltom",  bd::drum_ltom_wav,  bd::drum_ltom_wavSize,  43),
        drum ("mtom",  bd::drum_mtom_wav,  bd::drum_mtom_wavSize,  47),
        drum ("htom",  bd::drum_htom_wav,  bd::drum_htom_wavSize,  50),
        drum ("crash", bd::drum_crash_wav, bd::drum_crash_wavSize, 49),
        drum ("ride",  bd::drum_ride_wav,  bd::drum_ride_wavSize,  51),
    };
    return set;
}

const SampleSet& chooseSampleSet (const juce::String& name)
{
    // Case is ignored, and an unknown name gives the piano.
    return name.equalsIgnoreCase ("drums") ? drumSampleSet() : pianoSampleSet();
}
