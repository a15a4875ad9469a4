#pragma once

#include <fftw3.h>

#include <complex>
#include <cstddef>
#include <memory>
#include <new>

namespace zantic::gabor
{
/** Memory from FFTW's allocator, aligned as its SIMD code wants. Plans are executed on such
    buffers only, so every execution sees the alignment the plan was made for. */
template <typename T>
class FftwBuffer
{
public:
    FftwBuffer() = default;
    explicit FftwBuffer (size_t size)
        : buffer (static_cast<T*> (fftwf_malloc (sizeof (T) * (size > 0 ? size : 1)))), count (size)
    {
        if (buffer == nullptr)
            throw std::bad_alloc();
    }

    T* data() const noexcept        { return buffer.get(); }
    size_t size() const noexcept    { return count; }
    T& operator[] (size_t i) const  { return buffer.get()[i]; }

private:
    struct Release { void operator() (T* p) const noexcept { fftwf_free (p); } };
    std::unique_ptr<T, Release> buffer;
    size_t count = 0;
};

/** One single-precision FFTW plan, made and destroyed under the process-wide planner lock
    (FFTW's planner is not thread-safe; execution is). Plans are made with FFTW_ESTIMATE, so
    the same sizes always give the same plan and the same numbers.

    Execute only on FftwBuffer memory, from any number of threads at once.
*/
class FftwPlan
{
public:
    enum class Kind { realToComplex, complexToReal, complexInverseInPlace };

    /** Throws std::bad_alloc when FFTW cannot make the plan. */
    FftwPlan (Kind kind, int size);
    ~FftwPlan();

    Kind getKind() const noexcept  { return planKind; }
    int getSize() const noexcept   { return planSize; }

    /** size reals in, size / 2 + 1 complex values out, unnormalised. */
    void realToComplex (float* in, std::complex<float>* out) const noexcept;
    /** size / 2 + 1 complex values in (destroyed), size reals out, unnormalised. */
    void complexToReal (std::complex<float>* in, float* out) const noexcept;
    /** Backward (positive exponent) transform of size values, in place, unnormalised. */
    void inverseInPlace (std::complex<float>* data) const noexcept;

    FftwPlan (const FftwPlan&) = delete;
    FftwPlan& operator= (const FftwPlan&) = delete;

private:
    Kind planKind;
    int planSize;
    fftwf_plan plan = nullptr;
};
} // namespace zantic::gabor
