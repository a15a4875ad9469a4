/*
 * Pins the values of objects shared across the program: the volume fader's range, the default
 * instrument settings, two page addresses and the piano key colours. The range is tested on its
 * own and then through a VolumeFader, which has to map values the same way.
 */
#include "core/ProcessWideObjects.h"
#include "noteeditor/VolumeFader.h"

#include <gtest/gtest.h>

TEST (ProcessWideObjects, VolumeFaderRangeGivesLowGainsMoreTravel)
{
    struct Case { double position, value; };
    // The rows fit value = 2 * (4^position - 1) / 3. At 0.5 that is 2 * (2 - 1) / 3 = 2/3, and
    // gain 1.0 needs 4^position = 2.5, so it lies at about 0.661 of the travel.
    const Case cases[] = {
        { 0.0, 0.0 },
        { 1.0, 2.0 },
        { 0.5, 2.0 / 3.0 },
        { std::log2 (2.5) / 2.0, 1.0 },
        { 0.25, 2.0 * (std::sqrt (2.0) - 1.0) / 3.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.position);
        EXPECT_NEAR (volumeFaderRange.convertFrom0to1 (c.position), c.value, 1.0e-6);
        EXPECT_NEAR (volumeFaderRange.convertTo0to1 (c.value), c.position, 1.0e-6);
    }

    EXPECT_NEAR (volumeFaderRange.convertTo0to1 (1.0), 0.661, 0.0005);
    EXPECT_EQ (volumeFaderRange.start, 0.0);
    EXPECT_EQ (volumeFaderRange.end, 2.0);
    EXPECT_EQ (volumeFaderRange.interval, 0.0);

    // Checks that the two conversions undo each other between the table's points. Adding 0.05
    // repeatedly may miss 2.0 by rounding, but the table covers that end.
    for (double v = 0.0; v <= 2.0; v += 0.05)
        EXPECT_NEAR (volumeFaderRange.convertFrom0to1 (volumeFaderRange.convertTo0to1 (v)), v, 1.0e-5);
}

TEST (ProcessWideObjects, EveryFaderTakesTheSharedRange)
{
    VolumeFader fader;
    fader.setValue (1.0);
    EXPECT_NEAR (fader.valueToProportionOfLength (1.0), volumeFaderRange.convertTo0to1 (1.0), 1.0e-9);
    EXPECT_EQ (fader.getMaximum(), 2.0);
}

TEST (ProcessWideObjects, TheDefaultInstrumentIsTheGeneralProfileWithoutAModelName)
{
    // Default-constructed for comparison. The literals below fix the numbers themselves, and the
    // comparisons keep both objects in step; among the fields checked, only the model name
    // differs.
    const InstrumentSettings general;
    const auto& d = defaultInstrumentSettings;

    EXPECT_EQ (d.model, "");
    EXPECT_EQ (general.model, "general");
    EXPECT_EQ (d.lowestNote, 21);
    EXPECT_EQ (d.highestNote, 127);
    EXPECT_EQ (d.lowestNote, general.lowestNote);
    EXPECT_EQ (d.highestNote, general.highestNote);
    EXPECT_EQ (d.firstFlag, general.firstFlag);
    EXPECT_EQ (d.pitchBends, general.pitchBends);
    EXPECT_EQ (d.sensitivity, 0.6f);
    EXPECT_EQ (d.sensitivity, general.sensitivity);
    EXPECT_EQ (d.decoderValueA, 0.3f);
    EXPECT_EQ (d.decoderValueB, -2.0f);
    EXPECT_EQ (d.decoderCount, 5);
    EXPECT_EQ (d.lastValue, 0);
    EXPECT_EQ (d.decoderValueA, general.decoderValueA);
    EXPECT_EQ (d.decoderValueB, general.decoderValueB);
    EXPECT_EQ (d.decoderCount, general.decoderCount);
    EXPECT_EQ (d.lastValue, general.lastValue);
}

TEST (ProcessWideObjects, FixedValues)
{
    // Drops the scheme, then keeps everything from the next slash, so only the path is compared.
    EXPECT_EQ (productPageUrl.toString (false).fromFirstOccurrenceOf ("://", false, false).fromFirstOccurrenceOf ("/", true, false),
               "/pages/zantic-drums");
    EXPECT_EQ (documentationUrl.toString (false).fromFirstOccurrenceOf ("://", false, false).fromFirstOccurrenceOf ("/", true, false),
               "/zantic/intro");
    EXPECT_EQ (pianoWhite, juce::Colours::white);
    EXPECT_EQ (pianoBlack, juce::Colours::black);
}
