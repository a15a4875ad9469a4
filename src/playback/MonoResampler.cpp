/*
 * Holds one speexdsp state from construction to destruction; each process call carries on from the
 * filter history the last one left.
 */
#include "playback/MonoResampler.h"

#include <speex/speex_resampler.h>

MonoResampler::MonoResampler (double inputRate, double outputRate)
    : ratio (inputRate / outputRate)
{
    int error = 0;
    state = speex_resampler_init ((spx_uint32_t) channels, (spx_uint32_t) inputRate, (spx_uint32_t) outputRate, 4, &error);
}

MonoResampler::~MonoResampler()
{
    if (state != nullptr)
        speex_resampler_destroy (state);
}

void MonoResampler::process (const float* input, uint32_t& inputCount, float* output, uint32_t& outputCount)
{
    if (state == nullptr)
    {
        inputCount = outputCount = 0;
        return;
    }

    // The library reads these as samples offered and room available, then overwrites them with
    // what it used.
    spx_uint32_t in = inputCount, out = outputCount;
    speex_resampler_process_float (state, 0, input, &in, output, &out);
    inputCount = in;
    outputCount = out;
}
