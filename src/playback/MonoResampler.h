#pragma once

#include <cstdint>

struct SpeexResamplerState_;

/** A one-channel speexdsp resampler at quality 4, used once per analysis job to bring
    audio to the model's rate.

    No leading zeros are skipped: the output carries the filter's delay. Not thread-safe;
    owned by whoever converts one signal.
*/
class MonoResampler
{
public:
    /** The rates are truncated to whole hertz, as the library takes them. */
    MonoResampler (double inputRate, double outputRate);
    ~MonoResampler();

    /** One library call on the whole buffers. On return the counts hold the samples
        consumed and produced. Does nothing (both counts 0) without a resampler state. */
    void process (const float* input, uint32_t& inputCount, float* output, uint32_t& outputCount);

    bool isValid() const noexcept      { return state != nullptr; }
    double getRatio() const noexcept   { return ratio; }

private:
    SpeexResamplerState_* state = nullptr;
    double ratio = 1.0;
    int channels = 1;

    MonoResampler (const MonoResampler&) = delete;
    MonoResampler& operator= (const MonoResampler&) = delete;
};
