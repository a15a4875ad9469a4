#include "platform/gabor/GaborCoefs.h"

#include "platform/gabor/GaborAnalyzer.h"

#include <algorithm>

namespace zantic::gabor
{
coefs::coefs (const analyzer& anl) : coefs (anl, anl.bands_begin(), anl.bands_end()) {}

coefs::coefs (const analyzer& anl, int first, int end)
    : owner (anl),
      bandBegin (std::clamp (first, anl.bands_begin(), anl.bands_end())),
      bandEnd (std::clamp (end, bandBegin, anl.bands_end()))
{
    if (bandBegin == bandEnd)
        return;

    // Levels below the lowest band in range need not run at all.
    const auto& levelsOfOwner = owner.levels;
    const auto numLevels = owner.bands[(size_t) bandEnd - 1].level + 1;
    levels.resize ((size_t) numLevels);
    size_t largestFft = 0, largestBand = 8;

    for (int j = 0; j < numLevels; ++j)
    {
        const auto& level = levelsOfOwner[(size_t) j];
        auto& stream = levels[(size_t) j];

        // Block -1 comes first: it gives the coefficients just before time 0 that
        // interpolation reads, and the start of the next level's signal. Before what the level
        // above delivers, the level's signal is silent.
        const auto deliveredFrom = j == 0 ? (int64_t) 0 : -(int64_t) levelsOfOwner[(size_t) j - 1].hop / 2;
        stream.fifoStart = std::min (deliveredFrom, -(int64_t) level.hop - level.fat);
        stream.fifo.assign ((size_t) (deliveredFrom - stream.fifoStart), 0.0f);
        largestFft = std::max (largestFft, (size_t) level.fftSize);
    }

    bandCoefs.resize ((size_t) (bandEnd - bandBegin));

    for (int b = bandBegin; b < bandEnd; ++b)
    {
        const auto& band = owner.bands[(size_t) b];
        bandCoefs[(size_t) (b - bandBegin)].firstIndex = -(int64_t) levelsOfOwner[(size_t) band.level].hop / band.step;
        largestBand = std::max (largestBand, (size_t) band.size);
    }

    block = FftwBuffer<float> (largestFft);
    spectrum = FftwBuffer<std::complex<float>> (largestFft / 2 + 1);
    bandBuffer = FftwBuffer<std::complex<float>> (largestBand);
    decimationSpectrum = FftwBuffer<std::complex<float>> (largestFft / 4 + 1);
    decimated = FftwBuffer<float> (largestFft / 2);
}

coefs::~coefs() = default;

const coefs::BandCoefs* coefs::findBand (int band) const noexcept
{
    return band >= bandBegin && band < bandEnd ? &bandCoefs[(size_t) (band - bandBegin)] : nullptr;
}

int64_t coefs::columns_ready (int band, int timeScaleLog2) const noexcept
{
    if (findBand (band) == nullptr)
        return 0;

    const auto& b = owner.bands[(size_t) band];
    const auto& level = owner.levels[(size_t) b.level];
    // A multiplication, not a shift: the first blocks start before zero.
    const auto finalUntil = (levels[(size_t) b.level].nextBlock * level.hop) * ((int64_t) 1 << b.level);

    // Interpolation reads two coefficients past a column's time.
    const auto usable = finalUntil - 2 * owner.band_step (band);

    if (usable <= 0)
        return 0;

    return (usable + ((int64_t) 1 << timeScaleLog2) - 1) >> timeScaleLog2;
}

void coefs::forget_before (int band, int64_t time)
{
    if (findBand (band) == nullptr || time <= 0)
        return;

    auto& b = bandCoefs[(size_t) (band - bandBegin)];

    // Interpolation reads one coefficient before a column's time.
    const auto keepFrom = time / owner.band_step (band) - 1;
    const auto drop = std::clamp (keepFrom - b.firstIndex, (int64_t) 0, (int64_t) b.values.size());
    b.values.erase (b.values.begin(), b.values.begin() + drop);
    b.firstIndex += drop;
}
} // namespace zantic::gabor
