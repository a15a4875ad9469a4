#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <optional>

namespace zantic::platform
{
/** The song time of a count-in position that the plug-in client raised to zero, in seconds;
    empty for every other position.

    JUCE's VST3 client raises a negative song time to zero, sample count and all, while the
    musical position stays negative. At the host's tempo that position gives the time back;
    taken as zero, every count-in block would sit at the song's start. */
inline std::optional<double> countInSeconds (const juce::AudioPlayHead::PositionInfo& p) noexcept
{
    const auto seconds = p.getTimeInSeconds();
    const auto ppq = p.getPpqPosition();
    const auto bpm = p.getBpm();

    if (seconds.hasValue() && *seconds == 0.0 && ppq.hasValue() && *ppq < 0.0
        && bpm.hasValue() && std::isfinite (*bpm) && *bpm > 0.0)
        return *ppq * 60.0 / *bpm;

    return std::nullopt;
}
} // namespace zantic::platform
