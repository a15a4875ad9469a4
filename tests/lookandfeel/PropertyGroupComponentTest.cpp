/*
 * Checks how a PropertyGroupComponent lays out its rows and owns their info buttons. Rows are
 * collected in a PropertyListBuilder, moved into the group with setProperties, and placed by
 * layoutRows, which returns the height the group needs. The first test covers row heights,
 * positions and help buttons; the second covers replacing one set of rows with another.
 */
#include "common/UiTestKit.h"
#include "lookandfeel/PropertyGroupComponent.h"
#include "lookandfeel/SharedLookAndFeel.h"
#include "noteeditor/InfoButton.h"

#include <gtest/gtest.h>

using namespace zantic::test;

namespace
{
std::unique_ptr<juce::BooleanPropertyComponent> toggleRow (juce::Value& v, const juce::String& name, const juce::String& help)
{
    auto row = std::make_unique<juce::BooleanPropertyComponent> (v, name, "");
    row->setTooltip (help);
    return row;
}

int nameWidth (const juce::String& name)
{
    // Measures with a bold 14 px font and rounds up. The expected line count rests on this width,
    // so the font must match the one used for the row names.
    return (int) std::ceil (juce::Font (juce::FontOptions (14.0f, juce::Font::bold)).getStringWidthFloat (name));
}
} // namespace

TEST (PropertyGroupComponent, RowsGrowWithTheirNameAndGetInfoButtonsForHelp)
{
    auto lookAndFeel = GetSharedLookAndFeel();
    juce::Value a (false), b (true), c (false);
    const juce::String longName = "A very long setting name that needs more than one line of the row's name column";

    PropertyGroupComponent group ("General Settings");
    PropertyListBuilder rows;
    // The references stay usable after the move below, because ownership of the rows passes to the
    // group and the components themselves stay where they are.
    auto& shortRow = rows.add (toggleRow (a, "Reverse", "Help for the short row."));
    auto& longRow = rows.add (toggleRow (b, longName, "Help for the long row."));
    auto& plainRow = rows.add (toggleRow (c, "No help", ""));
    group.setProperties (std::move (rows));

    // Heights use the rows' width from the previous layout, as the owner's resized() does.
    group.layoutRows (0, 0, 400, 300);
    const int needed = group.layoutRows (0, 0, 400, 300);

    // Rows are 350 wide, so the name column is min(175, 200) = 175. The division counts full lines
    // and the cases add one for the rest: a 400 px name gives 2 + 1 lines, 75 px high.
    const int expectedLongLines = nameWidth (longName) / juce::jmin (350 / 2, 200);
    ASSERT_GE (expectedLongLines, 1);

    struct Case { const char* what; juce::PropertyComponent& row; int height; bool hasInfo; };
    const Case cases[] = {
        { "short name",  shortRow, 25, true },
        { "long name",   longRow,  (expectedLongLines + 1) * 25, true },
        { "no tooltip",  plainRow, 25, false },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        EXPECT_EQ (k.row.getX(), 40);
        EXPECT_EQ (k.row.getWidth(), 350);
        EXPECT_EQ (k.row.getHeight(), k.height);

        auto* info = group.getInfoButton (k.row);
        EXPECT_EQ (info != nullptr, k.hasInfo);

        if (info != nullptr)
        {
            EXPECT_EQ (info->getBounds().getWidth(), 16);
            EXPECT_EQ (info->getBounds().getHeight(), 16);
            // The 16 px button is centred at x = 16, inside the 40 px margin left of the rows.
            EXPECT_EQ (info->getBounds().getCentre(), juce::Point<int> (16, k.row.getY() + k.height / 2));
            EXPECT_EQ (info->GetInfoText(), k.row.getTooltip());
        }
    }

    // Rows follow each other 10 px apart; the toggle of the tall row stays one line high, centred.
    EXPECT_EQ (longRow.getY(), shortRow.getBottom() + 10);
    EXPECT_EQ (plainRow.getY(), longRow.getBottom() + 10);
    EXPECT_EQ (needed, plainRow.getBottom() + 10);
    // The group fills the 300 px it was offered even when its rows need less.
    EXPECT_EQ (group.getHeight(), juce::jmax (needed, 300));

    auto* toggle = longRow.getChildComponent (0);
    ASSERT_NE (toggle, nullptr);
    EXPECT_EQ (toggle->getHeight(), 25);
    // One pixel of tolerance allows for whole-number rounding when the row height is odd.
    EXPECT_NEAR (toggle->getBounds().getCentreY(), longRow.getHeight() / 2, 1);

    const auto image = saveSnapshot (group, "settings", "property-group");
    EXPECT_TRUE (near (pixelAt (image, 2, group.getHeight() - 2), group.findColour (ZanticLookAndFeel::raisedPanelColourId)));
}

TEST (PropertyGroupComponent, NewRowsReplaceTheOldOnesAndTheirInfoButtons)
{
    juce::Value v (false);
    PropertyGroupComponent group ("Group");

    PropertyListBuilder first;
    first.add (toggleRow (v, "One", "help"));
    first.add (toggleRow (v, "Two", "help"));
    group.setProperties (std::move (first));
    // Two rows and one info button for each.
    EXPECT_EQ (group.getNumChildComponents(), 4);

    PropertyListBuilder second;
    second.add (toggleRow (v, "Three", ""));
    group.setProperties (std::move (second));
    EXPECT_EQ (group.getNumRows(), 1);
    // The old info buttons have to go together with their rows, or they would still be counted
    // here.
    EXPECT_EQ (group.getNumChildComponents(), 1);
    EXPECT_EQ (findChild<InfoButton> (group), nullptr);
}
