/*
 * Decides for each block of the signal whether it stays, then silences the others. The energies of
 * all blocks are measured first, a gate with separate open and close levels marks the blocks to
 * keep, and short gaps between them are filled. Samples change only after that, first by zeroing
 * and then by fading, so the edits cannot influence the decisions.
 */
#include "analysis/ActivityGate.h"

#include <algorithm>
#include <vector>

namespace
{
    constexpr int64_t block = 512;   // the model's hop
}

void ApplyActivityGate (float* samples, int64_t n, float openLevel, const ActivityGateParams& params)
{
    // Written as a negated comparison so that a NaN level is turned away too.
    if (samples == nullptr || n <= 0 || ! (openLevel > 0.0f))
        return;

    // Rounds up: 1,000 samples make two blocks, the second of 488.
    const auto numBlocks = (n + block - 1) / block;

    if (numBlocks - 1 > 2147483646)
        return;

    const auto lengthOf = [n] (int64_t k) { return std::min (block, n - block * k); };

    std::vector<double> energy ((size_t) numBlocks);

    for (int64_t k = 0; k < numBlocks; ++k)
    {
        const auto* x = samples + block * k;
        const auto len = lengthOf (k);
        double sum = 0.0;

        for (int64_t j = 0; j < len; ++j)
        {
            const float square = x[j] * x[j];
            sum += square;
        }

        // Divides by the block's real length, so that a short last block is measured on the same
        // scale as a full one.
        energy[(size_t) k] = sum / (double) len;
    }

    const auto open = (double) openLevel;
    const auto openEnergy = open * open;
    // The close level is held between 0 and the open level. An open level of 0.1 and a ratio of
    // 0.5 give 0.05, compared as the energies 0.01 and 0.0025.
    const auto closeLevel = std::clamp ((double) params.closeRatio * open, 0.0, open);
    const auto closeEnergy = closeLevel * closeLevel;

    const auto attack = std::max (params.attackBlocks, 1);
    const auto preRoll = (int64_t) std::max (params.preRollBlocks, 0);
    const auto release = std::max (params.releaseBlocks, 1);

    std::vector<uint8_t> kept ((size_t) numBlocks, 0);
    bool isOpen = false;
    int run = 0, quiet = 0;
    int64_t runStart = 0;

    for (int64_t k = 0; k < numBlocks; ++k)
    {
        const auto e = energy[(size_t) k];

        if (! isOpen)
        {
            if (e >= openEnergy)
            {
                if (run == 0)
                    runStart = k;

                if (++run >= attack)
                {
                    // With an attack of 2 and a pre-roll of 1, loud blocks 10 and 11 open the gate
                    // at 11 and keep 9 to 11.
                    std::fill (kept.begin() + std::max (runStart - preRoll, (int64_t) 0), kept.begin() + k + 1, (uint8_t) 1);
                    isOpen = true;
                    run = quiet = 0;
                }
            }
            else
            {
                run = 0;
            }

            continue;
        }

        // Marked before the close test, so the block that closes the gate is still kept. With a
        // release of 3 and the last loud block at 20, blocks 21 to 23 stay and 24 is the first
        // that may go.
        kept[(size_t) k] = 1;

        if (e > closeEnergy)
            quiet = 0;
        else if (quiet + 1 >= release)
            isOpen = false, quiet = 0;
        else
            ++quiet;
    }

    if (params.gapFillBlocks > 1)
    {
        int64_t lastKept = -1;

        for (int64_t k = 0; k < numBlocks; ++k)
        {
            if (kept[(size_t) k] == 0)
                continue;

            const auto gap = k - lastKept - 1;

            // A limit of 3 fills gaps of one or two blocks. Silence before the first kept block is
            // no gap, hence the test of lastKept.
            if (lastKept >= 0 && gap > 0 && gap < params.gapFillBlocks)
                std::fill (kept.begin() + lastKept + 1, kept.begin() + k, (uint8_t) 1);

            lastKept = k;
        }
    }

    for (int64_t k = 0; k < numBlocks; ++k)
        if (kept[(size_t) k] == 0)
            std::fill (samples + block * k, samples + block * k + lengthOf (k), 0.0f);

    const auto fade = std::min (params.fadeSamples, 256);

    if (fade <= 0)
        return;

    for (int64_t k = 0; k < numBlocks; ++k)
    {
        if (kept[(size_t) k] == 0)
            continue;

        auto* x = samples + block * k;
        const auto len = lengthOf (k);
        const auto c = (int) std::min ((int64_t) fade, len);

        // The signal's own start and end get no fade. At 128 samples the factors run from 1/129 to
        // 128/129.
        if (k > 0 && kept[(size_t) (k - 1)] == 0)
            for (int j = 0; j < c; ++j)
                x[j] *= (float) (j + 1) / (float) (c + 1);

        if (k + 1 < numBlocks && kept[(size_t) (k + 1)] == 0)
            for (int m = 0; m < c; ++m)
                x[len - 1 - m] *= (float) (m + 1) / (float) (c + 1);
    }
}
