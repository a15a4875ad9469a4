#include "platform/gabor/GaborAnalyzer.h"

#include "platform/gabor/GaborCoefs.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <stdexcept>

namespace zantic::gabor
{
namespace
{
    constexpr double pi = 3.14159265358979323846;

    // A level holds the bands whose response ends below this fraction of its rate. The halving
    // filter passes everything up to half of it unchanged and nothing from a quarter of the
    // rate on, so the next level, at half the rate, is exact up to the same fraction of its own.
    constexpr double levelTop = 0.4;
    constexpr double halvingPassEdge = levelTop / 2.0;
    constexpr double halvingStopEdge = 0.25;

    // Blocks are this many times the longest filter: the overlap costs an eighth of each FFT.
    constexpr int blockPerSupport = 16;

    // Time reach of a Gaussian taken as a little more than the exact figure: the log-frequency
    // shape is slightly skewed.
    constexpr double supportMargin = 1.1;

    int nextPowerOfTwo (int64_t x)
    {
        int p = 1;

        while (p < x)
            p *= 2;

        return p;
    }

    int64_t roundUp (int64_t x, int64_t multiple)    { return (x + multiple - 1) / multiple * multiple; }

    // z with erfc (z) / 2 == e: the distance, in standard deviations, at which a Gaussian
    // edge has come within e of its final value.
    double edgeWidth (double e)
    {
        double lo = 0.0, hi = 20.0;

        for (int i = 0; i < 200; ++i)
        {
            const auto mid = 0.5 * (lo + hi);
            (0.5 * std::erfc (mid) > e ? lo : hi) = mid;
        }

        return hi;
    }
} // namespace

//==============================================================================
analyzer::analyzer (const parameters& p) : params (p)
{
    const auto& scale = params.scale;

    if (scale.bands_per_octave < 4 || scale.bands_per_octave > 1000 || ! (scale.ff_min > 0.0 && scale.ff_min < halvingPassEdge)
        || ! (scale.ff_ref > 0.0) || ! (params.overlap > 0.0 && params.overlap <= 4.0)
        || ! (params.max_error > 0.0 && params.max_error < 0.1))
        throw std::invalid_argument ("gabor::analyzer: parameters give no bands");

    // Band centres lie on the grid of ff_ref times powers of the spacing; band 0 is the highest
    // below half the rate and the last bandpass band the first at or below ff_min.
    const auto spacing = 1.0 / scale.bands_per_octave;
    const auto refLog2 = std::log2 (scale.ff_ref);
    const auto tuning = refLog2 - std::floor (refLog2 / spacing) * spacing;
    const auto endLog2 = tuning - 1.0;
    const auto numBandpass = (int) std::ceil ((endLog2 - std::log2 (scale.ff_min)) / spacing);

    const auto sigma = params.overlap * (std::exp2 (spacing) - 1.0);
    const auto reach = std::sqrt (2.0 * std::log (1.0 / params.max_error));
    const auto upperFactor = std::exp (reach * sigma);
    const auto lowerFactor = std::exp (-reach * sigma);

    bands.resize ((size_t) numBandpass + 1);

    for (int b = 0; b < numBandpass; ++b)
        bands[(size_t) b].ff = std::exp2 (endLog2 - (b + 1) * spacing);

    auto& lowpassBand = bands.back();
    lowpassBand.lowpass = true;
    const auto lowestFf = bands[(size_t) numBandpass - 1].ff;

    for (auto& band : bands)
    {
        const auto upper = (band.lowpass ? lowestFf : band.ff) * upperFactor;

        while (upper * std::exp2 (band.level + 1) <= levelTop)
            ++band.level;
    }

    // The halving filter: flat to within max_error up to the pass edge, below max_error from
    // the stop edge on, a Gaussian edge in between (which keeps its reach in time short).
    const auto edgeSigma = (halvingStopEdge - halvingPassEdge) / (2.0 * std::sqrt (2.0) * edgeWidth (params.max_error));
    const auto edgeCentre = 0.5 * (halvingPassEdge + halvingStopEdge);
    decimationSupport = (int) std::ceil (supportMargin * reach / (2.0 * pi * edgeSigma));

    levels.resize ((size_t) bands.back().level + 1);

    for (int j = 0; j < (int) levels.size(); ++j)
    {
        auto& level = levels[(size_t) j];
        const auto levelScale = std::exp2 (j);

        level.firstBand = (int) bands.size();
        level.endBand = 0;
        int64_t longest = decimationSupport;

        for (int b = 0; b < (int) bands.size(); ++b)
        {
            const auto& band = bands[(size_t) b];

            if (band.level != j)
                continue;

            level.firstBand = std::min (level.firstBand, b);
            level.endBand = std::max (level.endBand, b + 1);
            const auto ff = (band.lowpass ? lowestFf : band.ff) * levelScale;
            longest = std::max (longest, (int64_t) std::ceil (supportMargin * reach / (2.0 * pi * sigma * ff)));
        }

        level.fftSize = std::max (256, nextPowerOfTwo (blockPerSupport * longest));
        const auto n = level.fftSize;
        int largestStep = 2;

        for (int b = level.firstBand; b < level.endBand; ++b)
        {
            auto& band = bands[(size_t) b];
            const auto ff = band.ff * levelScale;

            if (band.lowpass)
            {
                band.firstBin = 0;
                band.lastBin = std::min (n / 2, (int) std::floor (lowestFf * levelScale * upperFactor * n));
                band.centreBin = 0;
                band.size = std::min (n, std::max (8, nextPowerOfTwo (2 * (2 * band.lastBin + 1))));
            }
            else
            {
                band.firstBin = std::max (1, (int) std::ceil (ff * lowerFactor * n));
                band.lastBin = std::min (n / 2, (int) std::floor (ff * upperFactor * n));
                band.centreBin = (int) std::lround (ff * n);
                band.size = std::min (n, std::max (8, nextPowerOfTwo (2 * (band.lastBin - band.firstBin + 1))));
            }

            band.step = n / band.size;
            largestStep = std::max (largestStep, band.step);

            const auto centreLog = std::log (band.lowpass ? lowestFf * levelScale : ff);
            band.response.resize ((size_t) std::max (0, band.lastBin - band.firstBin + 1));

            for (int bin = band.firstBin; bin <= band.lastBin; ++bin)
            {
                const auto f = (double) bin / n;
                double g = 1.0;

                if (! band.lowpass || f > lowestFf * levelScale)
                {
                    const auto d = (std::log (f) - centreLog) / sigma;
                    g = std::exp (-0.5 * d * d);
                }

                band.response[(size_t) (bin - band.firstBin)] = (float) (g / n);
            }
        }

        level.fat = (int) roundUp (longest, largestStep);
        level.hop = n - 2 * level.fat;
        assert (level.hop >= n / 2);

        level.decimation.resize ((size_t) n / 4 + 1);

        for (int bin = 0; bin <= n / 4; ++bin)
        {
            const auto f = (double) bin / n;
            level.decimation[(size_t) bin] = (float) (0.5 * std::erfc ((f - edgeCentre) / (std::sqrt (2.0) * edgeSigma)) / n);
        }
    }

    for (auto& level : levels)
    {
        level.forward = &planFor (FftwPlan::Kind::realToComplex, level.fftSize);
        level.decimate = &planFor (FftwPlan::Kind::complexToReal, level.fftSize / 2);

        for (int b = level.firstBand; b < level.endBand; ++b)
            bands[(size_t) b].inverse = &planFor (FftwPlan::Kind::complexInverseInPlace, bands[(size_t) b].size);
    }
}

analyzer::~analyzer() = default;

const FftwPlan& analyzer::planFor (FftwPlan::Kind kind, int size)
{
    for (const auto& plan : plans)
        if (plan->getKind() == kind && plan->getSize() == size)
            return *plan;

    plans.push_back (std::make_unique<FftwPlan> (kind, size));
    return *plans.back();
}

double analyzer::band_ff (int band) const noexcept
{
    return band >= 0 && band < bands_end() ? bands[(size_t) band].ff : 0.0;
}

int64_t analyzer::band_step (int band) const noexcept
{
    if (band < 0 || band >= bands_end())
        return 0;

    const auto& b = bands[(size_t) band];
    return (int64_t) b.step << b.level;
}

//==============================================================================
void analyzer::analyze (const float* signal, int64_t t0, int64_t t1, coefs& output) const
{
    assert (&output.owner == this && t0 == output.position && ! output.finished);

    if (&output.owner != this || t0 != output.position || output.finished || t1 <= t0 || output.levels.empty())
        return;

    // Fed a block's worth at a time, so the top level's queue stays short however much
    // arrives at once.
    auto& top = output.levels.front();
    const auto piece = (int64_t) levels.front().hop;

    while (t0 < t1)
    {
        const auto n = std::min (piece, t1 - t0);
        top.fifo.insert (top.fifo.end(), signal, signal + n);
        signal += n;
        t0 += n;
        output.position = t0;
        pump (output);
    }
}

void analyzer::finish (coefs& output) const
{
    assert (&output.owner == this);

    if (&output.owner != this || output.finished)
        return;

    output.finished = true;
    const auto length = output.position;
    const auto numLevels = (int) output.levels.size();

    // The level signals are silent beyond these ends; the halving filter spreads each end by
    // its reach.
    int64_t signalEnd = length;

    for (int j = 0; j < numLevels; ++j)
    {
        auto& stream = output.levels[(size_t) j];
        const auto& level = levels[(size_t) j];
        int64_t target = 0;

        if (length > 0)
        {
            // Rendering the last sample's column with cubic interpolation reads two
            // coefficients beyond it.
            for (int b = std::max (level.firstBand, output.bandBegin); b < std::min (level.endBand, output.bandEnd); ++b)
            {
                const auto step = band_step (b);
                target = std::max (target, ((length - 1) / step + 3) * (int64_t) bands[(size_t) b].step);
            }

            signalEnd = (signalEnd + decimationSupport + 1) / 2;

            if (j + 1 < numLevels)
                target = std::max (target, 2 * signalEnd);
        }

        stream.target = target;
    }

    output.levels.front().inputEnded = true;
    pump (output);
}

bool analyzer::isLevelDone (const coefs& output, int j) const
{
    const auto& stream = output.levels[(size_t) j];
    return stream.inputEnded && stream.nextBlock * levels[(size_t) j].hop >= stream.target;
}

void analyzer::pump (coefs& output) const
{
    for (int j = 0; j < (int) output.levels.size(); ++j)
    {
        auto& stream = output.levels[(size_t) j];
        const auto& level = levels[(size_t) j];

        while (! stream.done)
        {
            if (isLevelDone (output, j))
            {
                stream.done = true;

                if (j + 1 < (int) output.levels.size())
                    output.levels[(size_t) j + 1].inputEnded = true;

                break;
            }

            const auto needed = (stream.nextBlock + 1) * level.hop + level.fat;

            if (! stream.inputEnded && stream.fifoStart + (int64_t) stream.fifo.size() < needed)
                break;

            processBlock (output, j);
        }
    }
}

void analyzer::processBlock (coefs& output, int j) const
{
    auto& stream = output.levels[(size_t) j];
    const auto& level = levels[(size_t) j];
    const auto n = level.fftSize;
    const auto blockStart = stream.nextBlock * level.hop - level.fat;

    // The block, with silence where the level's signal has ended.
    {
        const auto offset = blockStart - stream.fifoStart;
        assert (offset >= 0);
        const auto available = std::clamp ((int64_t) stream.fifo.size() - offset, (int64_t) 0, (int64_t) n);

        if (available > 0)
            std::copy_n (stream.fifo.data() + offset, available, output.block.data());

        std::fill (output.block.data() + available, output.block.data() + n, 0.0f);
    }

    level.forward->realToComplex (output.block.data(), output.spectrum.data());
    const auto* spectrum = output.spectrum.data();

    for (int b = std::max (level.firstBand, output.bandBegin); b < std::min (level.endBand, output.bandEnd); ++b)
    {
        const auto& band = bands[(size_t) b];
        auto* buffer = output.bandBuffer.data();
        const auto size = band.size;
        std::fill (buffer, buffer + size, std::complex<float>());

        if (band.lowpass)
        {
            // A real lowpass: its negative frequencies mirror the positive ones.
            buffer[0] = spectrum[0] * band.response[0];

            for (int bin = 1; bin <= band.lastBin; ++bin)
            {
                const auto v = spectrum[bin] * band.response[(size_t) bin];
                buffer[bin] += v;
                buffer[size - bin] += std::conj (v);
            }
        }
        else
        {
            const auto mask = size - 1;

            for (int bin = band.firstBin; bin <= band.lastBin; ++bin)
                buffer[(bin - band.centreBin) & mask] = spectrum[bin] * band.response[(size_t) (bin - band.firstBin)];
        }

        band.inverse->inverseInPlace (buffer);

        // The block's own time origin turned the band's phase; undo that, so that
        // coefficients from neighbouring blocks continue one another.
        auto& values = output.bandCoefs[(size_t) (b - output.bandBegin)].values;
        const auto turn = ((int64_t) band.centreBin * blockStart) % n;
        const auto angle = -2.0 * pi * (double) (turn < 0 ? turn + n : turn) / n;
        const auto rotation = std::complex<float> ((float) std::cos (angle), (float) std::sin (angle));
        const auto first = level.fat / band.step;
        const auto count = level.hop / band.step;

        const auto end = values.size();
        values.resize (end + (size_t) count);

        for (int q = 0; q < count; ++q)
            values[end + (size_t) q] = buffer[first + q] * rotation;
    }

    if (j + 1 < (int) output.levels.size())
    {
        auto* half = output.decimationSpectrum.data();

        for (int bin = 0; bin <= n / 4; ++bin)
            half[bin] = spectrum[bin] * level.decimation[(size_t) bin];

        level.decimate->complexToReal (half, output.decimated.data());
        auto& next = output.levels[(size_t) j + 1].fifo;
        const auto* from = output.decimated.data() + level.fat / 2;
        next.insert (next.end(), from, from + level.hop / 2);
    }

    ++stream.nextBlock;

    // Keep only what the next block reads.
    const auto keepFrom = stream.nextBlock * level.hop - level.fat;
    const auto drop = std::clamp (keepFrom - stream.fifoStart, (int64_t) 0, (int64_t) stream.fifo.size());
    stream.fifo.erase (stream.fifo.begin(), stream.fifo.begin() + drop);
    stream.fifoStart += drop;
}
} // namespace zantic::gabor
