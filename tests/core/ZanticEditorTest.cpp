#include "core/ZanticEditor.h"
#include "core/ZanticPluginProcessor.h"

#include <gtest/gtest.h>

#include <limits>

TEST (ZanticEditor, ARestoredSizeStaysWithinTheLimitsAndTheDisplay)
{
    const juce::Rectangle<int> noDisplay, fullHd (0, 0, 1920, 1050);
    const juce::var none;

    struct Case { const char* what; juce::var width, height; juce::Rectangle<int> display; int expectedWidth, expectedHeight; };
    const Case cases[] = {
        { "nothing stored",                  none, none,            noDisplay, 1024, 600 },
        { "a size within the limits",        800, 500,              noDisplay, 800, 500 },
        { "below the minimum",               200, 100,              noDisplay, 300, 233 },
        { "far beyond the maximum",          100000, 99999,         noDisplay, 4000, 3000 },
        { "beyond the display",              3000, 2000,            fullHd,    1920, 1050 },
        { "negative",                        -50, -1,               noDisplay, 300, 233 },
        { "not a number",                    std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), noDisplay, 1024, 600 },
        { "text",                            "wide", "1e12",        noDisplay, 300, 3000 },
        { "a display smaller than the minimum", 640, 480, juce::Rectangle<int> (0, 0, 200, 150), 300, 233 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::ValueTree ui ("ui");
        if (! c.width.isVoid())  ui.setProperty (ZanticEditor::editorWidth, c.width, nullptr);
        if (! c.height.isVoid()) ui.setProperty (ZanticEditor::editorHeight, c.height, nullptr);

        const auto size = ZanticEditor::sizeFromUiState (ui, c.display);
        EXPECT_EQ (size.getWidth(), c.expectedWidth);
        EXPECT_EQ (size.getHeight(), c.expectedHeight);
    }
}

TEST (ZanticEditor, ReopeningShowsTheSizeItWasClosedAt)
{
    ZanticPluginProcessor p;
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
        EXPECT_EQ (p.getEditor(), editor.get());
        editor->setSize (700, 450);
    }
    EXPECT_EQ (p.getEditor(), nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> again (p.createEditor());
    EXPECT_EQ (again->getWidth(), 700);
    EXPECT_EQ (again->getHeight(), 450);
}
