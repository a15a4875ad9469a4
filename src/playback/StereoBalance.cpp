/*
 * Turns one balance value into four gains and applies them to a stereo pair.
 */
#include "playback/StereoBalance.h"

#include <algorithm>

void StereoBalance::setBalance (float value) noexcept
{
    const auto v = std::clamp (value, -1.0f, 1.0f);
    balance = v;

    // The side turned away from fades while half of it moves across: 0.5 gives a 0.5, c 0.25, d
    // 0.75.
    if (v > 0.0f)
    {
        a = 1.0f - v;
        b = 0.0f;
        c = v * 0.5f;
        d = 1.0f - v * 0.5f;
    }
    else
    {
        a = 1.0f + v * 0.5f;
        b = -v * 0.5f;
        c = 0.0f;
        d = 1.0f + v;
    }
}

void StereoBalance::process (float* left, float* right, int numSamples) const noexcept
{
    const auto ga = a.load(), gb = b.load(), gc = c.load(), gd = d.load();

    for (int i = 0; i < numSamples; ++i)
    {
        // Both inputs are read before either output overwrites them.
        const auto l = left[i], r = right[i];
        left[i] = ga * l + gb * r;
        right[i] = gc * l + gd * r;
    }
}
