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

/** Song times beyond this (about 31 years) are damage, not a song: in samples they would come
    near the limits of a 64-bit count. */
inline constexpr double maxHostSongSeconds = 1.0e9;

/** Whether a song time is one the plug-in can turn into samples and back. */
inline bool isUsableSongSeconds (double seconds) noexcept
{
    return std::isfinite (seconds) && std::abs (seconds) <= maxHostSongSeconds;
}

/** The position's song time in seconds, count-in included; empty when the host gives none, or
    one that is not finite or beyond maxHostSongSeconds: such a time is no position. */
inline std::optional<double> hostSongSeconds (const juce::AudioPlayHead::PositionInfo& p) noexcept
{
    const auto seconds = countInSeconds (p);
    const auto time = p.getTimeInSeconds();

    if (seconds.has_value())
        return isUsableSongSeconds (*seconds) ? seconds : std::nullopt;

    if (time.hasValue() && isUsableSongSeconds (*time))
        return *time;

    return std::nullopt;
}
} // namespace zantic::platform
