#pragma once

#include "platform/gabor/FftwPlan.h"

#include <complex>
#include <cstdint>
#include <vector>

namespace zantic::gabor
{
class analyzer;

/** The coefficients of one signal for a range of bands, and the state of its analysis.

    The analyzer appends coefficients as it goes; whoever renders them drops those it no
    longer needs with forget_before, so a long signal never has all its coefficients in
    memory at once. Bands outside the range are not computed at all.

    Belongs to one thread at a time; the analyzer it was made with must outlive it.
*/
class coefs
{
public:
    /** All bands of the analyzer. */
    explicit coefs (const analyzer& owner);
    /** Only bands [bandBegin, bandEnd), clipped to the analyzer's bands. */
    coefs (const analyzer& owner, int bandBegin, int bandEnd);
    ~coefs();

    int get_band_begin() const noexcept     { return bandBegin; }
    int get_band_end() const noexcept       { return bandEnd; }
    /** Samples analysed so far. */
    int64_t get_position() const noexcept   { return position; }
    bool is_finished() const noexcept       { return finished; }

    /** How many columns of the band, from column 0 at 2^timeScaleLog2 samples per column,
        render_magnitudes can give now. After analyzer::finish this covers the whole signal. */
    int64_t columns_ready (int band, int timeScaleLog2) const noexcept;
    /** Drops the band's coefficients that rendering times from time on does not need. */
    void forget_before (int band, int64_t time);

private:
    friend class analyzer;
    friend void render_magnitudes (const analyzer&, const coefs&, int, int, int64_t, int64_t, int, float*, size_t);

    struct BandCoefs
    {
        std::vector<std::complex<float>> values;
        int64_t firstIndex = 0;         // coefficient index of values[0]; index i is at time i * step
    };

    struct LevelStream
    {
        std::vector<float> fifo;        // the level's signal from fifoStart on
        int64_t fifoStart = 0;
        int64_t nextBlock = -1;         // block m covers the level's samples [m * hop, (m + 1) * hop)
        int64_t target = 0;             // after the end: blocks needed until this sample
        bool inputEnded = false;
        bool done = false;
    };

    const BandCoefs* findBand (int band) const noexcept;

    const analyzer& owner;
    int bandBegin = 0, bandEnd = 0;
    std::vector<BandCoefs> bandCoefs;   // bandBegin..bandEnd
    std::vector<LevelStream> levels;    // only those down to the lowest band in range
    int64_t position = 0;
    bool finished = false;

    FftwBuffer<float> block;
    FftwBuffer<std::complex<float>> spectrum, bandBuffer, decimationSpectrum;
    FftwBuffer<float> decimated;

    coefs (const coefs&) = delete;
    coefs& operator= (const coefs&) = delete;
};
} // namespace zantic::gabor
