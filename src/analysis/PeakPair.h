#pragma once

#include <juce_core/juce_core.h>

#include <cfloat>

namespace zantic::waveform
{
/** A decoded minimum and maximum amplitude. Empty (no data) when max < min; the empty range is
    (FLT_MAX, -FLT_MAX), so that merging it with anything leaves the other side. */
struct PeakRange
{
    float min = FLT_MAX;
    float max = -FLT_MAX;

    bool isEmpty() const noexcept                 { return max < min; }
    void merge (PeakRange other) noexcept         { min = juce::jmin (min, other.min); max = juce::jmax (max, other.max); }
    bool operator== (PeakRange o) const noexcept  { return min == o.min && max == o.max; }
};

/** A minimum and maximum amplitude packed into 4 bytes: 32767 stands for 1.0.

    Encoding rounds outwards and decoding widens by one float step, so a decoded pair always
    encloses the range that was stored. The empty pair (32767, -32767) has min > max.
*/
struct PeakPair
{
    juce::int16 min = 32767;
    juce::int16 max = -32767;

    static constexpr PeakPair empty() noexcept    { return {}; }
    bool isEmpty() const noexcept                 { return max < min; }

    /** Empty when min > max or either is NaN; other values are clamped to [-1, 1]. */
    static PeakPair fromRange (float minValue, float maxValue) noexcept;
    PeakRange toRange() const noexcept;

    /** Both extremes; the empty pair is neutral. */
    static PeakPair merge (PeakPair a, PeakPair b) noexcept
    {
        return { juce::jmin (a.min, b.min), juce::jmax (a.max, b.max) };
    }

    bool operator== (PeakPair o) const noexcept   { return min == o.min && max == o.max; }
};

static_assert (sizeof (PeakPair) == 4, "the memory budgets count 4 bytes per pair");
} // namespace zantic::waveform
