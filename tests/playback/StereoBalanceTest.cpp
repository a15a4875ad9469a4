/*
 * Checks that moving the balance to one side fades the other side out while mixing its signal into
 * the favoured one, and that values beyond -1 to 1 are clamped.
 */
#include "playback/StereoBalance.h"

#include <gtest/gtest.h>

TEST (StereoBalance, MixesTheOtherSideInTowardsTheBalance)
{
    struct Case { float value; float l, r; float expectedL, expectedR; };
    const Case cases[] = {
        { 0.0f, 0.8f, 0.2f, 0.8f, 0.2f },
        { 0.5f, 0.8f, 0.2f, 0.4f, 0.2f + 0.15f },        // L' = 0.5 L, R' = 0.25 L + 0.75 R
        { 1.0f, 0.8f, 0.2f, 0.0f, 0.5f },                // R' = (L + R) / 2
        { -1.0f, 0.8f, 0.2f, 0.5f, 0.0f },               // L' = (L + R) / 2
        { -0.5f, 0.8f, 0.2f, 0.6f + 0.05f, 0.1f },
        { 3.0f, 0.8f, 0.2f, 0.0f, 0.5f },                // clamped
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        StereoBalance balance;
        balance.setBalance (c.value);
        // Two equal samples, of which the second is checked, so processing must get past the
        // first.
        float l[] = { c.l, c.l }, r[] = { c.r, c.r };
        balance.process (l, r, 2);
        EXPECT_NEAR (l[1], c.expectedL, 1.0e-6f);
        EXPECT_NEAR (r[1], c.expectedR, 1.0e-6f);
        EXPECT_GE (balance.getBalance(), -1.0f);
        EXPECT_LE (balance.getBalance(), 1.0f);
    }
}
