/*
 * Holds the per-class constants that drum decoding looks up by class number, with helpers that
 * copy out the default thresholds and check a set before use.
 */
#include "analysis/DrumClasses.h"

#include <cmath>

// DrumDecoder uses the row position as activation row and tests 1, 2 and 3 directly for snare,
// closed and open hi-hat, so the order must not change.
const std::array<DrumClassInfo, numDrumClasses> drumClassTable {{
    { "kick",     36, 0.9f,  0.9,  2, 0, +0.00001567604875241102 },
    { "snare",    38, 0.9f,  0.9,  1, 4, -0.00015873015873069107 },
    { "clsd HH",  42, 0.9f,  0.9,  1, 4, -0.00011621315192655857 },
    { "open HH",  46, 0.9f,  0.9,  1, 6, -0.0000853577806125827 },
    { "low tom",  43, 0.9f,  0.9,  2, 0, -0.000009668331915957395 },
    { "mid tom",  47, 0.93f, 0.93, 1, 4, -0.00020391335033309588 },
    { "high tom", 50, 0.93f, 0.93, 1, 4, -0.0005719276077087443 },
    { "crash",    49, 0.9f,  0.9,  1, 4, -0.00001934501133948885 },
    { "ride",     51, 0.9f,  0.9,  2, 4, -0.00009483478600913475 },
}};

std::array<float, numDrumClasses> getDefaultDrumThresholds()
{
    std::array<float, numDrumClasses> t {};

    for (int i = 0; i < numDrumClasses; ++i)
        t[(size_t) i] = drumClassTable[(size_t) i].defaultThreshold;

    return t;
}

bool AreDrumThresholdsValid (const float* thresholds) noexcept
{
    if (thresholds == nullptr)
        return false;

    // NaN needs the isfinite test, as both range comparisons are false for it.
    for (int i = 0; i < numDrumClasses; ++i)
        if (! std::isfinite (thresholds[i]) || thresholds[i] < 0.001f || thresholds[i] > 0.999f)
            return false;

    return true;
}
