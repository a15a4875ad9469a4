/*
 * Pins down exact theme lookup with its fallback, and the lifetime of the shared look and feel,
 * which becomes JUCE's default while held and is dropped once its last holder lets go.
 */
#include "lookandfeel/SharedLookAndFeel.h"

#include <gtest/gtest.h>

TEST (DrumTheme, LookupIsExactAndFallsBackToVioletHotPink)
{
    struct Case { const char* id; const char* expected; };
    const Case cases[] = {
        { "amber-red", "amber-red" },
        { "blue-cyan", "blue-cyan" },
        { "deep-teal-vivid-teal", "deep-teal-vivid-teal" },
        { "blue-red-basic", "blue-red-basic" },
        { "bronze-gold", "bronze-gold" },
        { "violet-hot-pink", "violet-hot-pink" },
        { "", "violet-hot-pink" },
        { "Amber-Red", "violet-hot-pink" },
        { "amber-red ", "violet-hot-pink" },
    };

    // Case and a trailing space count as differences, so "Amber-Red" and "amber-red " both land on
    // the fallback theme.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        EXPECT_EQ (findDrumTheme (c.id).id, c.expected);
    }

    EXPECT_EQ (getDrumThemes().front().id, "amber-red");
    EXPECT_EQ (findDrumTheme ("amber-red").accent, juce::Colour (0xffe98034));
    EXPECT_EQ (findDrumTheme ("x").gradientEnd, juce::Colour (0xffff3870));
}

TEST (SharedLookAndFeel, OneInstanceWhileHeldAndJucesDefaultMeanwhile)
{
    // Nothing else may hold the instance at this point, or the two resets below would not destroy
    // it.
    auto first = GetSharedLookAndFeel();
    auto second = GetSharedLookAndFeel();
    EXPECT_EQ (first, second);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), first.get());
    EXPECT_EQ (first->findColour (ZanticLookAndFeel::accentColourId), juce::Colour (0xffadb5ed));

    // A weak pointer observes without owning; a shared one would keep the instance alive.
    const std::weak_ptr<ZanticLookAndFeel> watch = first;
    first.reset();
    second.reset();
    EXPECT_TRUE (watch.expired());
    EXPECT_EQ (dynamic_cast<ZanticLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);

    auto fresh = GetSharedLookAndFeel();
    EXPECT_NE (fresh, nullptr);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), fresh.get());
}
