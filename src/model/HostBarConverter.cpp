/*
 * Converts quarter positions to beats and bars and back by measuring from the signature in force.
 * The constructor keeps the usable signatures sorted by position and stores with each the beats
 * and bars before it, so a query is one binary search plus a linear step. The queries read an
 * element without testing for an empty list, so isAvailable() must hold first.
 */
#include "model/HostBarConverter.h"

#include <algorithm>
#include <cmath>

namespace
{
double barQuarters (const MusicalContextInterface::BarSignature& s)   { return 4.0 * s.numerator / s.denominator; }
} // namespace

HostBarConverter::HostBarConverter (const std::optional<std::vector<MusicalContextInterface::BarSignature>>& hostSignatures)
{
    if (! hostSignatures.has_value())
        return;

    for (const auto& s : *hostSignatures)
        if (s.numerator >= 1 && s.denominator >= 1 && std::isfinite (s.position))
            signatures.push_back ({ s });

    // A stable sort keeps the host's order at equal positions; the searches below take the last
    // match, so the signature given last wins.
    std::stable_sort (signatures.begin(), signatures.end(),
                      [] (const auto& a, const auto& b) { return a.signature.position < b.signature.position; });

    for (size_t j = 1; j < signatures.size(); ++j)
    {
        const auto& previous = signatures[j - 1];
        auto& s = signatures[j];
        const auto span = s.signature.position - previous.signature.position;

        // With 4/4 at quarter 0 and 3/4 at quarter 6, beatsBefore becomes 6, exactBarsBefore 1.5
        // and roundedBarsBefore 2.
        s.beatsBefore = std::round (previous.beatsBefore + span * previous.signature.denominator / 4.0);
        s.exactBarsBefore = previous.exactBarsBefore + span / barQuarters (previous.signature);
        s.roundedBarsBefore = previous.roundedBarsBefore + std::floor (span / barQuarters (previous.signature) + 0.5);
    }
}

size_t HostBarConverter::indexAtQuarter (double quarters) const
{
    // A position before the first signature yields index 0, so that signature extends backwards
    // and its beats come out negative.
    const auto after = std::upper_bound (signatures.begin(), signatures.end(), quarters,
                                         [] (double q, const auto& s) { return q < s.signature.position; });
    return after == signatures.begin() ? 0 : (size_t) std::distance (signatures.begin(), after) - 1;
}

const MusicalContextInterface::BarSignature& HostBarConverter::signatureAtQuarter (double quarters) const
{
    return signatures[indexAtQuarter (quarters)].signature;
}

double HostBarConverter::beatAtQuarter (double quarters) const
{
    const auto& s = signatures[indexAtQuarter (quarters)];
    return s.beatsBefore + s.signature.denominator * (quarters - s.signature.position) / 4.0;
}

double HostBarConverter::quarterOfBeat (double beat) const
{
    const auto after = std::upper_bound (signatures.begin(), signatures.end(), beat,
                                         [] (double u, const auto& s) { return u < s.beatsBefore; });
    const auto& s = after == signatures.begin() ? signatures.front() : *std::prev (after);
    return s.signature.position + (beat - s.beatsBefore) * 4.0 / s.signature.denominator;
}

double HostBarConverter::barIndexOfQuarter (double quarters) const
{
    const auto& s = signatures[indexAtQuarter (quarters)];
    // For 3/4 starting at quarter 6 after 4/4, quarter 6 gives 0 + 1.5, which rounds to bar 2;
    // quarterOfBar (2) leads back to 6.
    const auto count = std::floor ((quarters - s.signature.position) / barQuarters (s.signature)) + s.exactBarsBefore;

    // floor, not truncation: a quarter before the first signature lies in bar -1, not bar 0.
    return std::floor (count + 0.5);
}

double HostBarConverter::quarterOfBar (double barIndex) const
{
    // The walk stops at the first signature whose rounded bar count reaches past the index.
    const auto after = std::upper_bound (std::next (signatures.begin()), signatures.end(), barIndex,
                                         [] (double n, const auto& s) { return n < s.roundedBarsBefore; });
    // The search began at the second signature, so std::prev is valid even for a negative index.
    const auto& s = *std::prev (after);
    return s.signature.position + (barIndex - s.roundedBarsBefore) * barQuarters (s.signature);
}
