/*
 * Checks the fader's mapping between thumb travel, gain and text, then its mouse and drawing
 * behaviour. The first tests call the conversion methods directly; the last one clicks on the
 * component and measures the thumb in snapshots of it.
 */
#include "noteeditor/VolumeFader.h"

#include "common/UiTestKit.h"
#include "lookandfeel/SharedLookAndFeel.h"

#include <gtest/gtest.h>

using namespace zantic::test;

TEST (VolumeFader, TravelAndTextMatchTheGainCurve)
{
    VolumeFader fader;
    // These points fit gain = (4^p - 1) / 1.5 for a travel p of 0..1: p = 0.5 gives (2 - 1) / 1.5
    // = 2/3, and p = 1 gives 3 / 1.5 = 2.
    EXPECT_NEAR (fader.proportionOfLengthToValue (0.5), 2.0 / 3.0, 1.0e-6);
    EXPECT_NEAR (fader.valueToProportionOfLength (1.0), std::log2 (2.5) / 2.0, 1.0e-6);
    EXPECT_NEAR (fader.valueToProportionOfLength (1.0), 0.661, 0.001);
    EXPECT_DOUBLE_EQ (fader.proportionOfLengthToValue (0.0), 0.0);
    EXPECT_NEAR (fader.proportionOfLengthToValue (1.0), 2.0, 1.0e-6);

    EXPECT_EQ (fader.getTextFromValue (1.0), "1.00");
    EXPECT_EQ (fader.getTextFromValue (2.0 / 3.0), "0.67");
}

TEST (VolumeFader, TypedTextSetsTheGainAndTextWithoutANumberKeepsIt)
{
    VolumeFader fader;
    // A gain that none of the numeric texts spell, so a kept value can't be mistaken for a parsed
    // one.
    fader.setValue (1.25);

    struct Case { const char* text; double expected; };
    const Case cases[] = {
        { "0.5", 0.5 }, { " 1.5 ", 1.5 }, { "0.75x", 0.75 },
        // Text without a number once read as 0 and muted the track.
        { "abc", 1.25 }, { "", 1.25 }, { "-", 1.25 }, { ".", 1.25 },
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (fader.getValueFromText (c.text), c.expected) << c.text;
}

TEST (VolumeFader, DoubleClickReturnsToUnityAndTheThumbFollowsTheValue)
{
    auto laf = GetSharedLookAndFeel();
    VolumeFader fader;
    fader.setBounds (0, 0, 57, 107);
    fader.setVisible (true);
    // Starts away from unity, so that the double click has something to reset.
    fader.setValue (0.2);

    MouseDriver mouse;
    mouse.doubleClick (fader, { 28, 40 });
    EXPECT_DOUBLE_EQ (fader.getValue(), 1.0);

    // Beside the groove only the thumb is drawn: its top rises with the gain.
    const auto thumbTop = [&] (double gain)
    {
        fader.setValue (gain);
        const auto image = saveSnapshot (fader, "VolumeFader", "gain-" + juce::String (gain, 2));
        // Searches a strip one pixel wide for the first clearly opaque pixel; the alpha threshold
        // passes over faint ones.
        return boundsOf (image, { 38, 0, 1, 87 }, [] (juce::Colour c) { return c.getAlpha() > 100; }).getY();
    };
    const auto top = thumbTop (2.0), unity = thumbTop (1.0), bottom = thumbTop (0.0);
    EXPECT_GE (top, 5);
    EXPECT_LT (top, unity);
    EXPECT_LT (unity, bottom);
    EXPECT_LE (bottom, 72);
}
