#pragma once

#include "platform/gabor/FftwPlan.h"
#include "platform/gabor/GaborParameters.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zantic::gabor
{
class coefs;

/** A constant-Q analyser: a bank of Gaussian band-pass filters on a log-frequency scale
    (see parameters), whose outputs are kept as complex coefficients, each band at its own
    power-of-two step in time.

    How it works: the signal is halved in rate once per octave. Each rate ("level") cuts its
    signal into overlapping blocks, takes one real FFT per block, and for each band it owns
    multiplies the bins under the band by the band's response, moves them down to zero
    frequency and transforms back with a small inverse FFT, which gives that band's
    coefficients for the middle of the block (overlap-save: the overlap covers the longest
    filter of the level). The next level's signal comes from the same block spectrum, cut
    above a quarter of the rate with a smooth edge. The band layout, every FFT size and the
    work per sample are fixed by the parameters, so the memory a stream needs does not grow
    with its length.

    Coefficients have zero-phase filters, so a click's magnitude peaks at the click's time in
    every band. A sine of amplitude a at a band's centre gives coefficients of magnitude a / 2
    in that band (the positive frequencies only; the lowpass band, a real filter, gives a for
    a constant a).

    Made once, then only read: any number of threads may analyse their own coefs with one
    analyzer at a time. It must outlive every coefs made with it.
*/
class analyzer
{
public:
    /** Throws std::invalid_argument for parameters it does not take (ff_min not between 0 and
        0.2, ff_ref not positive, bands per octave outside 4..1000, overlap outside (0, 4],
        max_error outside (0, 0.1)), and std::bad_alloc when memory or an FFT plan cannot be
        had. */
    explicit analyzer (const parameters& analysisParameters);
    ~analyzer();

    //==============================================================================
    int bands_begin() const noexcept            { return 0; }
    /** One past the lowpass band, the last band. */
    int bands_end() const noexcept              { return (int) bands.size(); }
    int bandpass_bands_end() const noexcept     { return (int) bands.size() - 1; }
    /** A bandpass band's centre as a fraction of the sample rate; 0 for the lowpass band and
        for numbers outside the bands. */
    double band_ff (int band) const noexcept;
    /** Samples between two coefficients of the band: a power of two; 0 outside the bands. */
    int64_t band_step (int band) const noexcept;
    const parameters& get_parameters() const noexcept   { return params; }

    //==============================================================================
    /** Feeds samples [t0, t1) of the signal, which start where the previous call ended (at 0
        for the first). Coefficients become final as far as the filters' reach allows; see
        coefs::columns_ready. */
    void analyze (const float* signal, int64_t t0, int64_t t1, coefs& output) const;
    /** Declares the end of the signal: everything after it is silence, and every coefficient
        up to the end (and the few after it that rendering needs) becomes final. */
    void finish (coefs& output) const;

private:
    friend class coefs;
    friend void render_magnitudes (const analyzer&, const coefs&, int, int, int64_t, int64_t, int, float*, size_t);

    struct Band
    {
        double ff = 0.0;                // centre, fraction of the rate; 0 for the lowpass band
        int level = 0;
        bool lowpass = false;
        int firstBin = 0, lastBin = 0;  // bins of the level's block spectrum under the band
        int centreBin = 0;              // the band is moved down by this many bins
        int size = 0;                   // its inverse FFT size
        int step = 0;                   // level samples per coefficient: fftSize / size
        std::vector<float> response;    // on firstBin..lastBin, scaled by 1 / fftSize
        const FftwPlan* inverse = nullptr;
    };

    struct Level
    {
        int fftSize = 0;
        int fat = 0;                    // samples of overlap on each side of a block
        int hop = 0;                    // fftSize - 2 * fat: new samples per block
        int firstBand = 0, endBand = 0;
        std::vector<float> decimation;  // lowpass on bins 0..fftSize / 4, scaled by 1 / fftSize
        const FftwPlan* forward = nullptr;
        const FftwPlan* decimate = nullptr;
    };

    const FftwPlan& planFor (FftwPlan::Kind, int size);
    void pump (coefs&) const;
    bool isLevelDone (const coefs&, int level) const;
    void processBlock (coefs&, int level) const;

    parameters params;
    std::vector<Band> bands;
    std::vector<Level> levels;
    int decimationSupport = 0;          // samples either side that the halving filter reaches
    std::vector<std::unique_ptr<FftwPlan>> plans;

    analyzer (const analyzer&) = delete;
    analyzer& operator= (const analyzer&) = delete;
};
} // namespace zantic::gabor
