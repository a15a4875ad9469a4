#pragma once

#include <array>

/** One of the nine drum classes the model detects, in the model's row order. */
struct DrumClassInfo
{
    const char* name;
    int gmNote;
    float defaultThreshold;
    /** The default as the decimal it stands for, where single precision would shift it. */
    double exactDefaultThreshold;
    /** Frames either side that a peak must dominate. */
    int peakRadius;
    /** Frames within which a weaker peak of the same class is dropped; 0 keeps every peak. */
    int suppression;
    /** Added to each note's time: the model's typical lead or lag for the class. */
    double timeOffsetSeconds;
};

constexpr int numDrumClasses = 9;

/** Kick, snare, closed hi-hat, open hi-hat, low, mid and high tom, crash, ride. */
extern const std::array<DrumClassInfo, numDrumClasses> drumClassTable;

/** The per-class onset thresholds a new track starts with. */
std::array<float, numDrumClasses> getDefaultDrumThresholds();

/** True when all nine values are finite and within [0.001, 0.999]. */
bool AreDrumThresholdsValid (const float* thresholds) noexcept;
inline bool AreDrumThresholdsValid (const std::array<float, numDrumClasses>& thresholds) noexcept
{
    return AreDrumThresholdsValid (thresholds.data());
}
