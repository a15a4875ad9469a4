/*
 * Wraps the making, running and destroying of FFTW plans. The constructor plans on scratch buffers
 * that are freed when it returns; the execute methods then run the plan on the caller's arrays.
 * Making and destroying take the shared lock, executing does not.
 */
#include "platform/gabor/FftwPlan.h"

#include <mutex>
#include <new>

namespace zantic::gabor
{
namespace
{
    // FFTW keeps its planner state for the whole process, so one lock serves every analyser
    // of every plug-in instance.
    std::mutex& plannerLock()
    {
        // Built on first use, which C++ makes safe even when several threads arrive together.
        static std::mutex lock;
        return lock;
    }

    // The standard lays std::complex<float> out as two floats, real then imaginary, which matches
    // fftwf_complex.
    fftwf_complex* asFftw (std::complex<float>* p) noexcept   { return reinterpret_cast<fftwf_complex*> (p); }
}

FftwPlan::FftwPlan (Kind k, int size) : planKind (k), planSize (size)
{
    const auto numComplex = (size_t) size / 2 + 1;
    FftwBuffer<float> reals ((size_t) size);
    // A real transform of size 8 needs 8 / 2 + 1 = 5 complex values; the complex one needs all 8.
    FftwBuffer<std::complex<float>> complexes (k == Kind::complexInverseInPlace ? (size_t) size : numComplex);

    {
        const std::lock_guard<std::mutex> lock (plannerLock());

        switch (k)
        {
            case Kind::realToComplex:
                plan = fftwf_plan_dft_r2c_1d (size, reals.data(), asFftw (complexes.data()), FFTW_ESTIMATE);
                break;
            case Kind::complexToReal:
                plan = fftwf_plan_dft_c2r_1d (size, asFftw (complexes.data()), reals.data(), FFTW_ESTIMATE);
                break;
            case Kind::complexInverseInPlace:
                // Passing one array twice makes this an in-place plan, so it must also be executed
                // with input and output equal.
                plan = fftwf_plan_dft_1d (size, asFftw (complexes.data()), asFftw (complexes.data()), FFTW_BACKWARD, FFTW_ESTIMATE);
                break;
        }
    }

    // Throwing here skips the destructor, so a null plan never reaches fftwf_destroy_plan.
    if (plan == nullptr)
        throw std::bad_alloc();
}

FftwPlan::~FftwPlan()
{
    const std::lock_guard<std::mutex> lock (plannerLock());
    fftwf_destroy_plan (plan);
}

void FftwPlan::realToComplex (float* in, std::complex<float>* out) const noexcept
{
    fftwf_execute_dft_r2c (plan, in, asFftw (out));
}

void FftwPlan::complexToReal (std::complex<float>* in, float* out) const noexcept
{
    fftwf_execute_dft_c2r (plan, asFftw (in), out);
}

void FftwPlan::inverseInPlace (std::complex<float>* data) const noexcept
{
    fftwf_execute_dft (plan, asFftw (data), asFftw (data));
}
} // namespace zantic::gabor
