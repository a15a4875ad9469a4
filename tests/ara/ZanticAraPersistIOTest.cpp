/*
 * Checks that a clip input over six bytes reads one whole little-endian integer, returns 0 for the
 * next, and from then on reports that a read came up short.
 */
#include "ara/ZanticAraPersistIO.h"

#include <gtest/gtest.h>

TEST (ZanticAraPersistIO, AClipInputRemembersAnyShortRead)
{
    const char bytes[] = { 1, 2, 3, 4, 5, 6 };
    juce::MemoryInputStream archive (bytes, sizeof (bytes), false);
    ZanticAraPersistIO::ClipInput clip (archive);

    EXPECT_EQ (clip.readInt(), 0x04030201);
    EXPECT_FALSE (clip.sawShortRead());
    EXPECT_EQ (clip.getTotalLength(), 6);
    EXPECT_EQ (clip.getPosition(), 4);
    EXPECT_EQ (clip.readInt(), 0) << "two bytes left";
    EXPECT_TRUE (clip.sawShortRead());
    EXPECT_TRUE (archive.isExhausted());
}
