/*
 * Pins the arithmetic of the two dialog layouts, which are computed from a width and a height
 * without any window. The expected rectangles are written out for the default sizes, and a size
 * too small for its contents shows which parts give way.
 */
#include "drummapping/MappingDialogLayout.h"

#include <gtest/gtest.h>

using DrumMidi::LayOutMappingEditor;
using DrumMidi::LayOutPresetNameContents;
using Rect = juce::Rectangle<int>;

TEST (MappingDialogLayout, TheEditorAtItsDefaultSizeHasTheGivenBounds)
{
    // An 18 pixel margin leaves a content area 404 wide, from x 18 to 422, and 540 high, from y 18
    // to 558.
    const auto l = LayOutMappingEditor (440, 576);

    struct Case { const char* what; Rect actual, expected; };
    const Case cases[] = {
        { "activeLabel",       l.activeLabel,       { 18, 18, 404, 22 } },
        { "chooser",           l.chooser,           { 18, 40, 220, 32 } },
        { "newButton",         l.newButton,         { 246, 40, 64, 32 } },
        { "importButton",      l.importButton,      { 318, 40, 104, 32 } },
        { "kindLabel",         l.kindLabel,         { 18, 82, 100, 28 } },
        { "unsavedLabel",      l.unsavedLabel,      { 118, 82, 143, 28 } },
        { "editDetailsButton", l.editDetailsButton, { 261, 82, 96, 28 } },
        { "revertButton",      l.revertButton,      { 357, 82, 65, 28 } },
        { "drumHeader",        l.drumHeader,        { 28, 118, 160, 26 } },
        { "noteHeader",        l.noteHeader,        { 208, 118, 204, 26 } },
        { "tableArea",         l.tableArea,         { 18, 118, 404, 332 } },
        { "rangeHint",         l.rangeHint,         { 18, 456, 404, 22 } },
        { "messageLabel",      l.messageLabel,      { 18, 478, 404, 38 } },
        { "closeButton",       l.closeButton,       { 174, 524, 90, 34 } },
        { "saveButton",        l.saveButton,        { 276, 524, 146, 34 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (c.actual, c.expected);
    }

    // Rows start under the 26 pixel header, at 118 + 26 = 144. The ninth starts at 144 + 34 * 8 =
    // 416 and ends at 450, the bottom of tableArea.
    for (int i = 0; i < DrumMidi::numDrumClasses; ++i)
    {
        SCOPED_TRACE (i);
        const int y = 144 + 34 * i;
        EXPECT_EQ (l.drumLabels[(size_t) i], Rect (28, y, 160, 34));
        EXPECT_EQ (l.noteInputs[(size_t) i], Rect (210, y + 4, 108, 26));
        EXPECT_EQ (l.previousNoteLabels[(size_t) i], Rect (332, y, 90, 34));
    }

    // The line runs 12 pixels above the buttons, which start at 524.
    EXPECT_EQ (l.footerLineY, 512);
}

TEST (MappingDialogLayout, AnEditorTooSmallForItsRowsShrinksThemAndNothingGoesNegative)
{
    const auto l = LayOutMappingEditor (100, 320);   // content 64 x 284: the table runs out of room

    EXPECT_EQ (l.chooser.getWidth(), 0) << "the buttons on the right take what there is first";
    EXPECT_EQ (l.importButton, Rect (18, 40, 64, 32));
    // The header is inset by 10 on both sides: 64 - 20 = 44.
    EXPECT_EQ (l.drumHeader.getWidth(), 44);
    EXPECT_EQ (l.noteHeader.getWidth(), 0);
    EXPECT_EQ (l.tableArea.getBottom(), 302) << "rows stop at the bottom of the content area";
    // Row 4 starts at 144 + 34 * 4 = 280, and the content ends at 302, which leaves 22 of its 34
    // pixels.
    EXPECT_EQ (l.drumLabels[4].getHeight(), 22) << "the row that runs out gets what is left";
    EXPECT_EQ (l.drumLabels[8].getHeight(), 0);
    EXPECT_EQ (l.messageLabel.getHeight(), 0);
    EXPECT_EQ (l.saveButton, Rect (18, 268, 64, 34)) << "the buttons sit at the bottom whatever the rows took";
    // The buttons start at 302 - 34 = 268, and the line keeps its distance of 12.
    EXPECT_EQ (l.footerLineY, 256);

    for (const auto& r : { l.previousNoteLabels[0], l.unsavedLabel, l.closeButton, l.kindLabel })
        EXPECT_GE (r.getWidth(), 0);

    // Two margins of 18 are more than the whole 10 pixels, so no content area is left.
    const auto none = LayOutMappingEditor (10, 10);
    EXPECT_TRUE (none.tableArea.isEmpty());
    EXPECT_EQ (none.saveButton.getWidth(), 0);
}

TEST (MappingDialogLayout, TheNameDialogAtItsDefaultSizeHasTheGivenBounds)
{
    // The margins leave 394 pixels of width. The buttons are placed from the bottom, 286 - 18 - 32
    // = 236, which leaves 12 pixels under the error text that ends at 224.
    const auto l = LayOutPresetNameContents (430, 286);

    struct Case { const char* what; Rect actual, expected; };
    const Case cases[] = {
        { "nameLabel",         l.nameLabel,         { 18, 18, 394, 22 } },
        { "nameEditor",        l.nameEditor,        { 18, 40, 394, 30 } },
        { "descriptionLabel",  l.descriptionLabel,  { 18, 78, 394, 22 } },
        { "descriptionEditor", l.descriptionEditor, { 18, 100, 394, 82 } },
        { "errorLabel",        l.errorLabel,        { 18, 182, 394, 42 } },
        { "cancelButton",      l.cancelButton,      { 202, 236, 90, 32 } },
        { "saveButton",        l.saveButton,        { 302, 236, 110, 32 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (c.actual, c.expected);
    }
}
