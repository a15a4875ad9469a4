#include "noteeditor/VolumeFader.h"

#include "core/ProcessWideObjects.h"

#include <cmath>

VolumeFader::VolumeFader()
{
    setNormalisableRange (volumeFaderRange);
}

juce::NormalisableRange<double> VolumeFader::logarithmicRange (float start, float end, float k)
{
    return juce::NormalisableRange<double> (
        start, end,
        [k] (double rangeStart, double rangeEnd, double position)
        {
            const auto s = (float) rangeStart, e = (float) rangeEnd;
            return (double) (s + (e - s) * (std::exp2 (k * (float) position) - 1.0f) / (std::exp2 (k) - 1.0f));
        },
        [k] (double rangeStart, double rangeEnd, double value)
        {
            const auto s = (float) rangeStart, e = (float) rangeEnd;
            return (double) (std::log2 ((std::exp2 (k) - 1.0f) * ((float) value - s) / (e - s) + 1.0f) / k);
        });
}
