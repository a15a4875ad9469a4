/*
 * Maps seconds to quarters and back by straight lines through the host's tempo entries. The
 * constructor keeps only entries that advance in both time and quarters; both lookups rely on that
 * order for their binary search and for a divisor above zero. The two lookups use the same
 * segments with the axes swapped, so one undoes the other up to rounding.
 */
#include "model/HostTempoConverter.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double quartersPerSecondAt120 = 2.0;
}

HostTempoConverter::HostTempoConverter (const std::optional<std::vector<MusicalContextInterface::TempoEntry>>& hostEntries)
    : available (hostEntries.has_value())
{
    if (! available)
        return;

    for (const auto& e : *hostEntries)
    {
        if (! std::isfinite (e.timePosition) || ! std::isfinite (e.quarterPosition))
            continue;

        // The comparison is with the last entry kept, not the last one read, so a dropped entry
        // has no effect on those after it.
        if (! entries.empty() && ! (e.timePosition > entries.back().timePosition && e.quarterPosition > entries.back().quarterPosition))
            continue;

        entries.push_back (e);
    }
}

double HostTempoConverter::quarterAtTime (double seconds) const
{
    if (entries.empty())
        return seconds * quartersPerSecondAt120;

    if (entries.size() == 1)
        return entries[0].quarterPosition + (seconds - entries[0].timePosition) * quartersPerSecondAt120;

    const auto after = std::upper_bound (entries.begin(), entries.end(), seconds,
                                         [] (double t, const auto& e) { return t < e.timePosition; });
    // The clamp leaves a valid pair at both ends. With entries (0 s, 0), (2 s, 4) and (4 s, 6), 5
    // s gives index 2, clamped to 1, and 4 + 3 * 2 / 2 = 7 quarters.
    const auto index = std::clamp<std::ptrdiff_t> (std::distance (entries.begin(), after) - 1, 0, (std::ptrdiff_t) entries.size() - 2);
    const auto& a = entries[(size_t) index];
    const auto& b = entries[(size_t) index + 1];
    return a.quarterPosition + (seconds - a.timePosition) * (b.quarterPosition - a.quarterPosition) / (b.timePosition - a.timePosition);
}

double HostTempoConverter::timeAtQuarter (double quarters) const
{
    if (entries.empty())
        return quarters / quartersPerSecondAt120;

    if (entries.size() == 1)
        return entries[0].timePosition + (quarters - entries[0].quarterPosition) / quartersPerSecondAt120;

    const auto after = std::upper_bound (entries.begin(), entries.end(), quarters,
                                         [] (double q, const auto& e) { return q < e.quarterPosition; });
    const auto index = std::clamp<std::ptrdiff_t> (std::distance (entries.begin(), after) - 1, 0, (std::ptrdiff_t) entries.size() - 2);
    const auto& a = entries[(size_t) index];
    const auto& b = entries[(size_t) index + 1];
    return a.timePosition + (quarters - a.quarterPosition) * (b.timePosition - a.timePosition) / (b.quarterPosition - a.quarterPosition);
}
