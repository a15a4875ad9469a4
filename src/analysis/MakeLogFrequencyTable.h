#pragma once

#include <vector>

/** Fills out with binsPerSemitone * semitones frequencies, lowest first: baseHz times
    2^(i / (12 * binsPerSemitone)). With 9, 26.803001750866855 and 88 these are the centres of
    a spectrogram picture's 792 rows, bottom row first. */
void MakeLogFrequencyTable (std::vector<double>& out, int binsPerSemitone, double baseHz, int semitones);
