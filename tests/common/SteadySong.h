#pragma once

#include "model/SongModelNonAra.h"

namespace zantic::test
{
/** A song at 120 bpm in 4/4 from time 0 (a bar every 2 s) up to at least the given length, as
    captured play-head positions at its start and its end make it. */
inline void makeSteadySong (SongModelNonAra& song, double lengthSeconds)
{
    const auto at = [] (int bar)
    {
        PlayHeadSnapshot s;
        s.timeSeconds = (bar - 1) * 2.0;
        s.ppqPosition = s.ppqOfLastBarStart = (bar - 1) * 4.0;
        s.barNumber = bar;
        s.validFlags = s.hostFlags = 0x7d;
        return s;
    };

    song.AddPlayHeadSnapshots ({ at (1), at ((int) (lengthSeconds / 2.0) + 1) });
}
} // namespace zantic::test
