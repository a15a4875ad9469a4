/*
 * Builds an equal-tempered frequency scale: with 2 bins per semitone from 100 Hz, entry 24 is one
 * octave up, 200 Hz.
 */
#include "analysis/MakeLogFrequencyTable.h"

#include <algorithm>
#include <cmath>

void MakeLogFrequencyTable (std::vector<double>& out, int binsPerSemitone, double baseHz, int semitones)
{
    const auto count = std::max (0, binsPerSemitone) * std::max (0, semitones);
    out.resize ((size_t) count);

    for (int i = 0; i < count; ++i)
        out[(size_t) i] = baseHz * std::exp2 ((double) i / (12.0 * binsPerSemitone));
}
