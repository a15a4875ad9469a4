/*
 * Resamples a pulled source while mirroring the position, phase and filter history that the
 * library keeps to itself. getNextAudioBlock tops up inputBuffer, runs the channels through the
 * library, then updates the mirror from the reported counts before leftover input moves to the
 * front. Seeking and priming reach a wanted state through rebuildState, which resets the library
 * and plays a calculated warm-up. computeSourceRange repeats the block loop's arithmetic without
 * touching the state, so the two loops must change together.
 */
#include "playback/SpeexResamplingSource.h"

#include <speex/speex_resampler.h>

#include <cmath>
#include <cstring>

namespace
{
    // Remainder in 0 .. m - 1 for negative a too, where % keeps the sign of a: -1 % 160 is -1,
    // which becomes 159.
    juce::int64 floorMod (juce::int64 a, juce::int64 m) noexcept
    {
        const auto r = a % m;
        return r < 0 ? r + m : r;
    }

    // Extended Euclid: oldS * a stays congruent to oldR modulo m, so oldS is the inverse once oldR
    // reaches 1. That needs a and m without a common factor, as in a reduced ratio. For 147 and
    // 160 the result is 123, since 147 * 123 = 113 * 160 + 1.
    juce::int64 inverseModulo (juce::int64 a, juce::int64 m) noexcept
    {
        // Modulo 1 every number is congruent to 0, so 0 serves as the inverse.
        if (m <= 1)
            return 0;

        juce::int64 oldR = a % m, r = m, oldS = 1, s = 0;

        while (r != 0)
        {
            const auto q = oldR / r;
            std::tie (oldR, r) = std::make_tuple (r, oldR - q * r);
            std::tie (oldS, s) = std::make_tuple (s, oldS - q * s);
        }

        return floorMod (oldS, m);
    }

    constexpr int discardBlock = 1024;
}

SpeexResamplingSource::SpeexResamplingSource (juce::AudioSource* inputSource, bool deleteInput, int channels,
                                              double inputRate, double outputRate, int quality)
    : input (inputSource),
      ratio (inputRate / outputRate),
      numChannels (channels),
      deleteInputWhenDeleted (deleteInput)
{
    int error = 0;
    state = speex_resampler_init ((spx_uint32_t) juce::jmax (1, numChannels), (spx_uint32_t) inputRate,
                                  (spx_uint32_t) outputRate, quality, &error);

    // The defaults stay in place here: num and den 1 and filter length 0, so positions map to
    // themselves and blocks are silent.
    if (state == nullptr)
        return;

    spx_uint32_t n = 1, d = 1;
    speex_resampler_get_ratio (state, &n, &d);
    num = n;
    den = d;
    numInverse = inverseModulo (num, den);
    // The library reports half the filter length as its input latency.
    filterLength = 2 * speex_resampler_get_input_latency (state);

    // Skipping the zeros starts the library half a filter ahead, so the mirror must start there
    // too. A later reset puts both back to 0.
    speex_resampler_skip_zeros (state);
    integerPosition = filterLength / 2;

    // A warm-up consumes at most the history plus two steps of num input samples.
    const auto historyLength = juce::jmax (0, filterLength - 1);
    warmUpInput.resize ((size_t) (historyLength + 2 * (juce::int64) num + 2));
    discardedOutput.resize (discardBlock);
    history.setSize (juce::jmax (1, numChannels), historyLength);
    history.clear();
    candidateHistory.setSize (juce::jmax (1, numChannels), historyLength);
}

SpeexResamplingSource::~SpeexResamplingSource()
{
    if (deleteInputWhenDeleted)
        delete input;

    if (state != nullptr)
        speex_resampler_destroy (state);
}

//==============================================================================
void SpeexResamplingSource::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    // Rounded up, so that a fractional input demand is still covered: 512 outputs at 147/160 need
    // 470.4 samples, hence 471.
    const auto need = (int) std::ceil (samplesPerBlockExpected * ratio);
    input->prepareToPlay (need, sampleRate * ratio);

    const auto size = need + filterLength / 2 + 32;

    if (inputBuffer.getNumChannels() != numChannels || inputBuffer.getNumSamples() != size)
        inputBuffer.setSize (numChannels, size);

    resetResampler();
}

void SpeexResamplingSource::releaseResources()
{
    input->releaseResources();
    inputBuffer.setSize (numChannels, 0);

    if (state != nullptr)
        speex_resampler_destroy (state);

    // Null keeps the destructor from destroying the state a second time and turns later blocks
    // into silence.
    state = nullptr;
}

void SpeexResamplingSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    const auto n = info.numSamples;

    if (n <= 0)
        return;

    const auto channels = juce::jmin (info.buffer->getNumChannels(), numChannels);

    // Nothing would ever be consumed or produced: the loop below would not end.
    if (state == nullptr || channels <= 0)
    {
        info.clearActiveBufferRegion();
        return;
    }

    const auto need = (int) std::ceil (n * ratio);

    // Existing content is kept, because input left over from the previous block still waits at the
    // front.
    if (inputBuffer.getNumSamples() < need)
        inputBuffer.setSize (numChannels, filterLength / 2 + 32 + need, true, true, false);

    readOffset = 0;
    int done = 0;

    while (done < n)
    {
        const auto capacity = inputBuffer.getNumSamples();
        // Only what is missing is pulled: at 147/160, 10 open outputs call for 10 input samples,
        // and with 1 already buffered 9 are fetched. At least one sample is aimed for, capped by
        // the capacity, and never a negative count.
        const auto want = juce::jmax (0, juce::jmin (capacity, juce::jmax (1, (int) std::ceil ((n - done) * ratio))) - buffered);

        if (want > 0)
        {
            input->getNextAudioBlock (juce::AudioSourceChannelInfo (&inputBuffer, buffered, want));
            buffered += want;
        }

        spx_uint32_t consumed = 0, produced = 0;

        // Each channel is offered the same input and output room. One pair of counts, the last
        // channel's, then moves the shared buffer on, which relies on the channels running in
        // step.
        for (int c = 0; c < channels; ++c)
        {
            spx_uint32_t inCount = (spx_uint32_t) buffered, outCount = (spx_uint32_t) (n - done);
            speex_resampler_process_float (state, (spx_uint32_t) c, inputBuffer.getReadPointer (c), &inCount,
                                           info.buffer->getWritePointer (c, info.startSample + done), &outCount);
            consumed = inCount;
            produced = outCount;
        }

        // Must come before the memmove below: the consumed samples are read from the front of
        // inputBuffer, which the move overwrites.
        rememberConsumed ((int) consumed, channels);
        advanceMirror (consumed, produced);

        buffered -= (int) consumed;
        done += (int) produced;
        readOffset += (int) consumed;

        if (buffered > 0 && readOffset > 0)
            for (int c = 0; c < inputBuffer.getNumChannels(); ++c)
                std::memmove (inputBuffer.getWritePointer (c), inputBuffer.getReadPointer (c, readOffset),
                              (size_t) buffered * sizeof (float));

        readOffset = 0;

        // No input could be added and the library made no progress, so another round would change
        // nothing. The rest of the block is silenced.
        if (consumed == 0 && produced == 0 && want == 0)
        {
            info.buffer->clear (info.startSample + done, n - done);
            break;
        }
    }
}

//==============================================================================
void SpeexResamplingSource::resetResampler()
{
    resetState (true);
}

// The flag asks for the warm-up that zeroes every channel's history. A caller that runs its own
// warm-up straight afterwards passes false to avoid doing it twice.
void SpeexResamplingSource::resetState (bool clearHistoryOfEveryChannel)
{
    inputBuffer.clear();
    readOffset = buffered = 0;

    if (state == nullptr)
        return;

    speex_resampler_reset_mem (state);
    integerPosition = 0;
    phase = 0;

    // The library's memory reset clears a contiguous stretch the length of every channel's
    // history, which covers only the first channel's: zero the others by a warm-up.
    if (clearHistoryOfEveryChannel && numChannels > 1)
        rebuildState (0, 0, nullptr);

    history.clear();
    historyKnown = true;
}

// Splits the position into whole periods of den outputs, each worth num inputs, and a rest that is
// never negative. With 147/160 and a filter length of 64, output 161 gives 147 + 32 + 0 = 179 with
// phase 147, and output -1 gives -147 + 32 + 146 = 31 with phase 13.
SpeexResamplingSource::InputPosition SpeexResamplingSource::mapOutputToInput (juce::int64 outputPosition) const noexcept
{
    const auto d = (juce::int64) den, nu = (juce::int64) num;
    const auto rho = floorMod (outputPosition, d);
    const auto q = (outputPosition - rho) / d;
    return { nu * q + filterLength / 2 + (nu * rho) / d, (nu * rho) % d };
}

juce::int64 SpeexResamplingSource::seekToOutputPosition (juce::int64 outputPosition)
{
    const auto target = mapOutputToInput (outputPosition);

    if (state == nullptr)
    {
        resetState (false);
        return target.position;
    }

    // A plain library reset is enough only for one channel at phase 0.
    const bool needsWarmUp = target.phase != 0 || numChannels > 1;
    resetState (! needsWarmUp);

    if (needsWarmUp)
        rebuildState (0, target.phase, nullptr);

    return target.position;
}

int SpeexResamplingSource::getInputLatency() const noexcept
{
    return state != nullptr ? buffered + filterLength - 1 : 0;
}

// Simulates the block loop on local copies of the mirror, so it must be asked before the block is
// rendered. A seek target replaces readPosition and drops the buffered input.
juce::Range<juce::int64> SpeexResamplingSource::computeSourceRange (juce::int64 readPosition, int outputCount,
                                                                    std::optional<juce::int64> seekTarget) const
{
    juce::int64 position = readPosition, intPos = integerPosition, ph = phase, buf = buffered;

    if (seekTarget.has_value())
    {
        const auto target = mapOutputToInput (*seekTarget);
        position = target.position;
        ph = target.phase;
        intPos = 0;
        buf = 0;
    }

    // readPosition is the next sample to pull. Buffered input lies directly before it, and the
    // filter history before that.
    const auto first = position - (filterLength - 1) - buf;
    const auto nu = (juce::int64) num, d = (juce::int64) den;

    // The capacity getNextAudioBlock will have, counting its growth for an oversized block.
    juce::int64 capacity = inputBuffer.getNumSamples();
    const auto need = (juce::int64) std::ceil (outputCount * ratio);

    if (capacity < need)
        capacity = filterLength / 2 + 32 + need;

    for (juce::int64 remaining = outputCount; remaining > 0;)
    {
        const auto want = juce::jmax (buf, juce::jmin (capacity, juce::jmax ((juce::int64) 1, (juce::int64) std::ceil ((double) remaining * ratio))));
        position += want - buf;

        // Outputs are produced while the position is still inside the input, which is x / nu
        // rounded up. With want 10, position and phase 0 and 147/160, x is 1600 and allows 11
        // outputs. If 10 remain, t is 1470: position 9, phase 30, 9 samples consumed and 1 kept.
        const auto x = (want - intPos) * d - ph;
        const auto produced = x > 0 ? juce::jmin (remaining, (x + nu - 1) / nu) : (juce::int64) 0;
        const auto t = produced * nu + ph;
        intPos += t / d;
        ph = t % d;

        const auto consumed = juce::jmin (intPos, want);
        intPos -= consumed;
        remaining -= produced;
        buf = want - consumed;

        if (produced == 0 && consumed == 0)
            break;
    }

    return { first, juce::jmax (first, position) };
}

//==============================================================================
bool SpeexResamplingSource::primeHistoryWith (juce::int64 inputPosition, void* reader, ReadChannelFunction readChannel)
{
    if (state == nullptr)
        return false;

    // With inputPosition 1000, 4 buffered samples and a filter length of 64, base is 996: the
    // history is read from 933 to 995 and the buffer from 996 to 999.
    const auto base = inputPosition - buffered;
    const auto historyLength = filterLength - 1;
    bool ok = true;

    for (int c = 0; c < numChannels; ++c)
    {
        // The read stands before && ok, so one failure does not stop the remaining reads but is
        // still reported.
        ok = readChannel (reader, c, candidateHistory.getWritePointer (c), base - historyLength, historyLength) && ok;

        if (buffered > 0)
            ok = readChannel (reader, c, inputBuffer.getWritePointer (c), base, buffered) && ok;
    }

    // The warm-up is costly and is skipped when the library already holds exactly these samples.
    // An unknown history can't be compared and forces the rebuild.
    bool same = historyKnown;

    for (int c = 0; same && c < numChannels; ++c)
        same = std::memcmp (candidateHistory.getReadPointer (c), history.getReadPointer (c),
                            (size_t) historyLength * sizeof (float)) == 0;

    if (! same)
    {
        if (! rebuildState (integerPosition, phase, &candidateHistory))
            return false;

        history.makeCopyOf (candidateHistory, true);
        historyKnown = true;
    }

    return ok;
}

// Brings the library to a given position, phase and history; null means a history of zeros. Both
// early refusals come before the reset and leave the state as it was.
bool SpeexResamplingSource::rebuildState (juce::int64 targetIntegerPosition, juce::int64 targetPhase,
                                          const juce::AudioBuffer<float>* targetHistory)
{
    const auto nu = (juce::int64) num, d = (juce::int64) den;
    const auto historyLength = (juce::int64) filterLength - 1;
    const auto L = targetIntegerPosition;

    // After m outputs from a reset the library stands at floor(m num / den) with phase
    // (m num) mod den. Choose m for the phase, add whole periods of den outputs until the
    // consumed input covers the history, and feed exactly what must be consumed.
    const auto m0 = (targetPhase * numInverse) % d;
    const auto a0 = (m0 * nu) / d;
    // Rounded up to whole periods, which leave the phase alone. At 147/160 with 63 history
    // samples, phase 0 gives m0 = 0 and one period: 160 outputs from 147 inputs. Phase 1 gives m0
    // = 123 and a0 = 113, which already covers the history.
    const auto periods = juce::jmax ((juce::int64) 0, (historyLength + L - a0 + nu - 1) / nu);
    const auto outputs = m0 + periods * d;
    const auto consumedTarget = a0 + periods * nu - L;

    // A position past the input can only be left by the last step, which is
    // num / den rounded down, plus one when the phase wrapped on it.
    if (L > 0 && L >= nu / d + (targetPhase < nu % d ? 1 : 0))
        return false;

    // For position 0 one spare sample is offered and must stay unconsumed. For a position past the
    // input, only what is consumed may be fed, so that the last step overshoots by L.
    const auto fed = consumedTarget + (L == 0 ? 1 : 0);

    if (fed > (juce::int64) warmUpInput.size() || consumedTarget < historyLength)
    {
        jassertfalse;
        return false;
    }

    speex_resampler_reset_mem (state);
    bool exact = true;

    for (int c = 0; c < numChannels; ++c)
    {
        auto* in = warmUpInput.data();
        std::fill (in, in + fed, 0.0f);

        // The wanted history goes at the very end of the consumed input, since the filter
        // remembers the last samples it took in. Zeros before it are pushed out.
        if (targetHistory != nullptr)
            std::copy (targetHistory->getReadPointer (c), targetHistory->getReadPointer (c) + historyLength,
                       in + consumedTarget - historyLength);

        juce::int64 consumedTotal = 0, producedTotal = 0;

        while (producedTotal < outputs)
        {
            spx_uint32_t inCount = (spx_uint32_t) (fed - consumedTotal);
            spx_uint32_t outCount = (spx_uint32_t) juce::jmin ((juce::int64) discardBlock, outputs - producedTotal);
            speex_resampler_process_float (state, (spx_uint32_t) c, in + consumedTotal, &inCount, discardedOutput.data(), &outCount);
            consumedTotal += inCount;
            producedTotal += outCount;

            if (outCount == 0)
                break;
        }

        // Both totals must match the plan, otherwise the mirror below would not describe the
        // library.
        exact = exact && consumedTotal == consumedTarget && producedTotal == outputs;
    }

    jassert (exact);
    integerPosition = L;
    phase = targetPhase;

    if (targetHistory == nullptr)
        history.clear();

    historyKnown = true;
    return exact;
}

// Each output moves the position by num / den, and consumed input is taken off again. From
// position 0 and phase 30, 11 outputs at 147/160 make 1647: 10 whole samples and phase 47, so
// consuming 10 returns the position to 0.
void SpeexResamplingSource::advanceMirror (juce::uint32 consumed, juce::uint32 produced) noexcept
{
    const auto total = phase + (juce::int64) produced * num;
    integerPosition += total / den - (juce::int64) consumed;
    phase = total % den;
}

void SpeexResamplingSource::rememberConsumed (int consumed, int channelsProcessed) noexcept
{
    // Channels left out did not advance in the library, so the mirror stays unknown until a reset
    // or rebuild.
    if (channelsProcessed < numChannels)
        historyKnown = false;

    const auto historyLength = history.getNumSamples();

    if (consumed <= 0 || historyLength <= 0)
        return;

    for (int c = 0; c < channelsProcessed; ++c)
    {
        auto* h = history.getWritePointer (c);
        const auto* fresh = inputBuffer.getReadPointer (c);

        // A long block replaces the history with its last samples. A short one shifts it: 9 new
        // samples keep the newest 54 of 63 and go behind them.
        if (consumed >= historyLength)
        {
            std::memcpy (h, fresh + consumed - historyLength, (size_t) historyLength * sizeof (float));
        }
        else
        {
            std::memmove (h, h + consumed, (size_t) (historyLength - consumed) * sizeof (float));
            std::memcpy (h + historyLength - consumed, fresh, (size_t) consumed * sizeof (float));
        }
    }
}
