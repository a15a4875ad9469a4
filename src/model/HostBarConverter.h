#pragma once

#include "model/MusicalContextInterface.h"

/** Bar and beat arithmetic over a host's bar signatures.

    A bar of a signature lasts 4·n/d quarters and a beat is one denominator note. Beats are
    counted from 0 at the first signature; the beat count at each later signature is rounded
    to a whole beat, as the host's bar grid restarts there. Signatures with a numerator or
    denominator below 1 or a position that is not finite are left out.
*/
class HostBarConverter
{
public:
    explicit HostBarConverter (const std::optional<std::vector<MusicalContextInterface::BarSignature>>& hostSignatures);

    /** Whether the host offered at least one usable bar signature. */
    bool isAvailable() const noexcept   { return ! signatures.empty(); }

    /** Only when isAvailable(). */
    const MusicalContextInterface::BarSignature& signatureAtQuarter (double quarters) const;
    double beatAtQuarter (double quarters) const;
    double quarterOfBeat (double beat) const;

    /** Index of the bar holding the quarter; bar 0 starts at the first signature. A whole number. */
    double barIndexOfQuarter (double quarters) const;
    double quarterOfBar (double barIndex) const;

private:
    struct Signature
    {
        MusicalContextInterface::BarSignature signature;
        double beatsBefore = 0.0;          // rounded beat count at its start
        double exactBarsBefore = 0.0;      // unrounded bars of the earlier signatures
        double roundedBarsBefore = 0.0;    // bars of the earlier signatures, each rounded
    };

    std::vector<Signature> signatures;

    size_t indexAtQuarter (double quarters) const;
};
