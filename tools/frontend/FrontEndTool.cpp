// zantic_frontend IN OUT: reads raw float32 mono samples at 44.1 kHz from IN, gates and normalises
// them as the drum transcription does, pads them to whole 512-sample hops and writes raw float32 to OUT.
#include "analysis/ActivityGate.h"
#include "analysis/DrumInputLoudness.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: zantic_frontend IN.f32 OUT.f32\n");
        return 2;
    }

    std::ifstream in (argv[1], std::ios::binary);
    std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());

    if (! in.good() && ! in.eof())
        return 1;

    std::vector<float> samples (bytes.size() / sizeof (float));
    std::copy_n (bytes.data(), samples.size() * sizeof (float), reinterpret_cast<char*> (samples.data()));

    float peak = 0.0f;
    if (! samples.empty())
    {
        const auto [lo, hi] = std::minmax_element (samples.begin(), samples.end());
        peak = std::max (std::fabs (*lo), std::fabs (*hi));
    }

    ApplyActivityGate (samples.data(), (int64_t) samples.size(), (float) ((double) peak * 0.001), ActivityGateParams{});
    NormaliseDrumInputLoudness (samples);

    const auto n = samples.size();
    samples.resize (n % 512 == 0 ? n : n + 512 - n % 512, 0.0f);

    std::ofstream out (argv[2], std::ios::binary);
    out.write (reinterpret_cast<const char*> (samples.data()), (std::streamsize) (samples.size() * sizeof (float)));
    return out.good() ? 0 : 1;
}
