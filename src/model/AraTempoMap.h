#pragma once

#include "model/MusicalContextInterface.h"

#include <cstdint>
#include <utility>
#include <vector>

/** A stretch of constant tempo of the ARA song model's own tempo map. */
struct TempoSegment
{
    double startSeconds = 0.0;
    double startBeats = 0.0;    // beats from the first segment
    double bpm = 120.0;         // at least 1e-6
};

/** One bar signature as the host gives it. */
struct AraBarSignature
{
    double quarterPosition = 0.0;
    int32_t numerator = 4;
    int32_t denominator = 4;
};

/** The tempo map that snapping uses in ARA mode, built from one host musical context.

    Its beats count from 0 at the first tempo entry, whatever quarter position the host gives
    that entry. Owned by the song model; message thread only.
*/
class AraTempoMap
{
public:
    explicit AraTempoMap (MusicalContextInterface* contextToRead);

    /** Reads the context's tempo entries and bar signatures again. */
    void rebuild();

    double secondsToBeats (double seconds) const;
    double beatsToSeconds (double beats) const;

    /** (time in seconds, tempo) of each usable host tempo entry, sorted by time, one per time.
        Entries closer than 1e-6 s to the next are skipped, the last entry repeats the tempo
        before it (120 when there is none), and entries giving a tempo that is not a finite
        number above 0 are skipped. No 120 default when nothing is left.
    */
    static std::vector<std::pair<double, double>> collectTempoPairs (const std::vector<MusicalContextInterface::TempoEntry>&);

    std::vector<TempoSegment> segments;
    std::vector<AraBarSignature> barSignatures;
    MusicalContextInterface* context = nullptr;   // not owned
};
