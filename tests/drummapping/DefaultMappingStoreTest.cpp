/*
 * Checks that the shared store is a single instance working on the mapping folder under the test
 * home.
 */
#include "drummapping/DefaultMappingStore.h"

#include "common/TestHome.h"

#include <gtest/gtest.h>

TEST (DefaultMappingStore, IsOneStoreOverTheUsersMappingFolder)
{
    const auto expected = zantic::test::TestHome::get().getChildFile (".config/Harlune/DrumMidiMappings");
    EXPECT_EQ (DrumMidi::DefaultMappingFolder(), expected);

    auto* holder = DrumMidi::DefaultMappingStore::getInstance();
    ASSERT_NE (holder, nullptr);
    EXPECT_EQ (DrumMidi::DefaultMappingStore::getInstance(), holder);
    EXPECT_EQ (holder->store.GetFolder(), expected);
    // Eight is the size of the built-in table, so the test home must hold no user presets.
    EXPECT_EQ (holder->store.GetAllMappings().size(), 8u);
}
