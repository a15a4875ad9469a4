#pragma once

#include <cstdint>

/** One bar or beat line of the song's grid. Beats are beats of the time signature's
    denominator (an eighth in 6/8).
*/
struct GridLine
{
    int32_t bar = 1;           // counted from 1
    double time = 0.0;         // seconds of song time
    int32_t beat = 1;          // beat within the bar, counted from 1; 1 is the bar line
    int32_t beatsPerBar = 4;   // numerator of the bar's time signature
};
