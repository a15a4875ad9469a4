#pragma once

#include <atomic>

/** A stereo balance as a 2x2 mix: L' = a L + b R, R' = c L + d R. Written by the message
    thread, read by the audio thread; each value is atomic on its own. */
class StereoBalance
{
public:
    /** -1 (all to the left) .. 1 (all to the right); clamped. Centre passes both sides. */
    void setBalance (float value) noexcept;
    float getBalance() const noexcept   { return balance.load(); }

    /** Applies the mix to two channels in place. */
    void process (float* left, float* right, int numSamples) const noexcept;

    std::atomic<float> balance { 0.0f }, a { 1.0f }, b { 0.0f }, c { 0.0f }, d { 1.0f };
};
