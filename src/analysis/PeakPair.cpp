#include "analysis/PeakPair.h"

#include <cmath>

namespace zantic::waveform
{
PeakPair PeakPair::fromRange (float minValue, float maxValue) noexcept
{
    // Written so that NaN on either side gives the empty pair: NaN must never reach the
    // conversion to int16 below.
    if (! (minValue <= maxValue))
        return empty();

    const auto scaled = [] (float v) { return juce::jlimit (-1.0, 1.0, (double) v) * 32767.0; };
    return { (juce::int16) std::floor (scaled (minValue)), (juce::int16) std::ceil (scaled (maxValue)) };
}

PeakRange PeakPair::toRange() const noexcept
{
    if (isEmpty())
        return {};

    constexpr float step = (float) (1.0 / 32767.0);
    const auto isExact = [] (juce::int16 v) { return v == 0 || v == 32767 || v == -32767; };

    PeakRange r { (float) min * step, (float) max * step };

    if (! isExact (min))
        r.min = std::nextafter (r.min, -2.0f);

    if (! isExact (max))
        r.max = std::nextafter (r.max, 2.0f);

    return r;
}
} // namespace zantic::waveform
