/*
 * Turns the complex coefficients held in a coefs into rows of magnitudes, one row per band. For
 * each band it compares the coefficient step with the column step, both powers of two, and either
 * picks every stride-th coefficient or interpolates between neighbours. Column numbers are
 * absolute, so a long signal can be rendered piece by piece; subtracting held->firstIndex turns a
 * coefficient index into a place in the stored values, whose front may already have been dropped.
 */
#include "platform/gabor/GaborRender.h"

#include "platform/gabor/GaborAnalyzer.h"
#include "platform/gabor/GaborCoefs.h"

#include <array>
#include <cassert>
#include <cmath>
#include <vector>

namespace zantic::gabor
{
namespace
{
    float magnitude (std::complex<float> c) noexcept
    {
        return std::sqrt (c.real() * c.real() + c.imag() * c.imag());
    }

    // Cubic Lagrange weights for the points -1, 0, 1, 2 at fraction u of the way from 0 to 1.
    std::array<float, 4> cubicWeights (double u)
    {
        // At u = 0 the weights are 0, 1, 0, 0, so a column that falls on a coefficient gets just
        // that one; at u = 0.5 they are -0.0625, 0.5625, 0.5625, -0.0625.
        return { (float) (-u * (u - 1.0) * (u - 2.0) / 6.0),
                 (float) ((u + 1.0) * (u - 1.0) * (u - 2.0) / 2.0),
                 (float) (-(u + 1.0) * u * (u - 2.0) / 2.0),
                 (float) ((u + 1.0) * u * (u - 1.0) / 6.0) };
    }
} // namespace

void render_magnitudes (const analyzer& anl, const coefs& coefficients, int bandBegin, int bandEnd,
                        int64_t xBegin, int64_t xEnd, int timeScaleLog2, float* out, size_t rowStride)
{
    const auto columns = xEnd - xBegin;
    assert (xBegin >= 0 && columns >= 0 && timeScaleLog2 >= 0 && &coefficients.owner == &anl);

    if (columns <= 0)
        return;

    for (int band = bandBegin; band < bandEnd; ++band)
    {
        auto* row = out + (size_t) (band - bandBegin) * rowStride;
        const auto* held = coefficients.findBand (band);

        if (held == nullptr || &coefficients.owner != &anl)
        {
            std::fill (row, row + columns, 0.0f);
            continue;
        }

        assert (coefficients.columns_ready (band, timeScaleLog2) >= xEnd);
        const auto step = anl.band_step (band);
        const auto* values = held->values.data();
        const auto first = held->firstIndex;
        const auto available = (int64_t) held->values.size();
        const auto columnStep = (int64_t) 1 << timeScaleLog2;

        if (step <= columnStep)
        {
            // With a step of 64 and columns of 256 samples, stride is 4 and column 10 reads
            // coefficient 40.
            const auto stride = columnStep / step;
            assert (xBegin * stride >= first && (xEnd - 1) * stride - first < available);

            for (int64_t x = 0; x < columns; ++x)
                row[x] = magnitude (values[(xBegin + x) * stride - first]);
        }
        else
        {
            // Columns fall at `phases` evenly spaced places between two coefficients.
            const auto phases = step / columnStep;
            std::vector<std::array<float, 4>> weights ((size_t) phases);

            for (int64_t p = 0; p < phases; ++p)
                weights[(size_t) p] = cubicWeights ((double) p / (double) phases);

            assert (xBegin / phases - 1 >= first && (xEnd - 1) / phases + 2 - first < available);
            (void) available;

            for (int64_t x = 0; x < columns; ++x)
            {
                // With a step of 1024 and columns of 256 samples there are 4 phases: column 10 has
                // phase 2, so u = 0.5, and c starts at coefficient 1, one before the pair 2 and 3
                // that the column lies between.
                const auto column = xBegin + x;
                const auto& w = weights[(size_t) (column % phases)];
                const auto* c = values + (column / phases - 1 - first);
                row[x] = magnitude (w[0] * c[0] + w[1] * c[1] + w[2] * c[2] + w[3] * c[3]);
            }
        }
    }
}
} // namespace zantic::gabor
