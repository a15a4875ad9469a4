#pragma once

#include <cstddef>
#include <cstdint>

namespace zantic::gabor
{
class analyzer;
class coefs;

/** Coefficient magnitudes on a grid: row r is band bandBegin + r, column x the time
    (xBegin + x) * 2^timeScaleLog2 samples. Row-major into out, rowStride floats from one row
    to the next. Bands the coefs do not hold give zeros.

    Where a band's coefficients are denser than the columns, a column takes the coefficient at
    its time; where they are sparser, the complex coefficients are interpolated (cubic) before
    the magnitude is taken. Every requested column must be ready (coefs::columns_ready) and not
    forgotten.
*/
void render_magnitudes (const analyzer& anl, const coefs& coefficients, int bandBegin, int bandEnd,
                        int64_t xBegin, int64_t xEnd, int timeScaleLog2, float* out, size_t rowStride);
} // namespace zantic::gabor
