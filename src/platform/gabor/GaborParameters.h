#pragma once

namespace zantic::gabor
{
/** Logarithmically spaced frequency bands, frequencies as fractions of the sample rate.

    Bands are numbered from the highest frequency down. The centres lie at ff_ref times whole
    powers of 2^(1 / bands_per_octave), from the highest one below half the sample rate down
    to the first one at or below ff_min, so that ff_min falls between the two lowest bands.
    One lowpass band, covering what lies below the lowest of them, comes last.
*/
struct log_fq_scale
{
    log_fq_scale (int bandsPerOctave, double ffMin, double ffRef = 1.0) noexcept
        : bands_per_octave (bandsPerOctave), ff_min (ffMin), ff_ref (ffRef) {}

    int bands_per_octave;
    double ff_min;
    double ff_ref;
};

/** What an analyzer is made from.

    overlap sets the width of the bands: each band is a Gaussian in log frequency whose
    standard deviation, in natural-log units, is overlap * (2^(1 / bands_per_octave) - 1),
    about overlap times the band spacing. At 0.7 a band falls to half its height about 0.8
    bands from its centre; at 108 bands per octave a semitone away it is far below max_error.
    In time a band's response is close to a Gaussian with a standard deviation of
    1 / (2 pi sigma f) samples at centre frequency f: with 108 bands per octave about 9 ms
    at 4 kHz and 1.3 s at 27 Hz.

    max_error bounds what is left out: each band's response is cut where it falls below
    max_error in frequency, and each filter's response in time is taken where it is above
    max_error, so results differ from the exact filter bank by about that much relative to
    full scale (plus single-precision rounding).
*/
struct parameters
{
    explicit parameters (log_fq_scale frequencyScale, double overlapFactor = 0.7, double maxError = 1e-5) noexcept
        : scale (frequencyScale), overlap (overlapFactor), max_error (maxError) {}

    log_fq_scale scale;
    double overlap;
    double max_error;
};
} // namespace zantic::gabor
