#pragma once

#include "model/MusicalContextInterface.h"

/** Converts between seconds and quarter positions over a host's tempo entries: linear between
    the two entries around a value, extrapolated from the first two or the last two outside them.

    Entries with a time or quarter that is not finite, or that do not move forward in both time
    and quarters, are left out (they would give a tempo of zero, a negative one or a division by
    zero). With one usable entry the tempo is 120 beats per minute through it; with none, or
    without tempo content, 120 beats per minute from 0 s.
*/
class HostTempoConverter
{
public:
    explicit HostTempoConverter (const std::optional<std::vector<MusicalContextInterface::TempoEntry>>& hostEntries);

    /** Whether the host offered tempo content at all. */
    bool isAvailable() const noexcept   { return available; }

    double quarterAtTime (double seconds) const;
    double timeAtQuarter (double quarters) const;

private:
    std::vector<MusicalContextInterface::TempoEntry> entries;
    bool available = false;
};
