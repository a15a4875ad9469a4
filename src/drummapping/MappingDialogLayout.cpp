/*
 * Computes the rectangles of the mapping editor and the name dialog from a width and height alone,
 * touching no component. Both functions inset the area by the margin and slice strips off a
 * working rectangle, so each removeFrom call shrinks what the next one sees, and the order of the
 * calls fixes the placement.
 */
#include "drummapping/MappingDialogLayout.h"

namespace DrumMidi
{
namespace
{
    constexpr int margin = 18;

    juce::Rectangle<int> contentArea (int width, int height)
    {
        // A width of 300 leaves 264; below 36 the content is 0 wide but still starts at the
        // margin.
        return { margin, margin, juce::jmax (0, width - 2 * margin), juce::jmax (0, height - 2 * margin) };
    }
} // namespace

MappingEditorLayout LayOutMappingEditor (int width, int height)
{
    MappingEditorLayout l;
    const auto content = contentArea (width, height);
    const int W = content.getWidth();
    auto area = content;

    l.activeLabel = area.removeFromTop (22);

    auto chooserRow = area.removeFromTop (32);
    l.importButton = chooserRow.removeFromRight (104);
    chooserRow.removeFromRight (8);
    l.newButton = chooserRow.removeFromRight (64);
    chooserRow.removeFromRight (8);
    // The chooser takes what the buttons leave: of a 500 wide row, 500 - 104 - 8 - 64 - 8 = 316.
    l.chooser = chooserRow;

    area.removeFromTop (10);

    auto kindRow = area.removeFromTop (28);
    l.revertButton = kindRow.removeFromRight (65);
    l.editDetailsButton = kindRow.removeFromRight (96);
    l.kindLabel = kindRow.removeFromLeft (100);
    l.unsavedLabel = kindRow;

    area.removeFromTop (8);

    // Capped at W, so the space right of the drum column, W - left, is never negative.
    const int left = juce::jmin ((int) MappingEditorLayout::drumColumnWidth, W);
    const int labelX = margin + 10;
    const int labelWidth = juce::jmax (0, left - 20);

    const auto headerRow = area.removeFromTop (MappingEditorLayout::headerHeight);
    l.drumHeader = { labelX, headerRow.getY(), labelWidth, headerRow.getHeight() };
    l.noteHeader = { margin + left + 10, headerRow.getY(), juce::jmax (0, W - left - 20), headerRow.getHeight() };

    for (int i = 0; i < numDrumClasses; ++i)
    {
        const auto row = area.removeFromTop (MappingEditorLayout::rowHeight);
        const int rest = W - left;
        const int gap = juce::jmin (12, rest);
        const int cellWidth = juce::jmin (108, rest - gap);
        // The input keeps its width of 108 and is centred on a cell that may be narrower: with
        // rest at 100, gap is 12 and cellWidth 88, so it starts 10 further left.
        const int inputX = margin + left + 12 + (cellWidth - 108) / 2;
        const int previousX = margin + left + 12 + 108 + 14;

        l.drumLabels[(size_t) i] = { labelX, row.getY(), labelWidth, row.getHeight() };
        l.noteInputs[(size_t) i] = { inputX, row.getY() + (row.getHeight() - 26) / 2, 108, 26 };
        l.previousNoteLabels[(size_t) i] = { previousX, row.getY(), juce::jmax (0, content.getRight() - previousX), row.getHeight() };
    }

    // Must come before the next gap is removed: here area.getY() is still the bottom edge of the
    // last drum row.
    l.tableArea = { margin, headerRow.getY(), W, area.getY() - headerRow.getY() };

    area.removeFromTop (6);
    l.rangeHint = area.removeFromTop (22);
    l.messageLabel = area.removeFromTop (38);

    auto footer = content;   // placed from the bottom, whatever the rows above took
    auto buttonRow = footer.removeFromBottom (34);
    l.saveButton = buttonRow.removeFromRight (146);
    buttonRow.removeFromRight (12);
    l.closeButton = buttonRow.removeFromRight (90);
    // Slicing from the right leaves the row's y unchanged, so the line lies 12 above the buttons.
    l.footerLineY = buttonRow.getY() - 12;

    return l;
}

PresetNameLayout LayOutPresetNameContents (int width, int height)
{
    PresetNameLayout l;
    auto area = contentArea (width, height);

    l.nameLabel = area.removeFromTop (22);
    l.nameEditor = area.removeFromTop (30);
    area.removeFromTop (8);
    l.descriptionLabel = area.removeFromTop (22);
    l.descriptionEditor = area.removeFromTop (82);
    l.errorLabel = area.removeFromTop (42);

    // Cut from what the fields left, unlike the editor's footer. The fields take 206, so a height
    // of 256 (content 220) leaves this row 14 instead of 32, and it shrinks rather than covering
    // them.
    auto buttonRow = area.removeFromBottom (32);
    l.saveButton = buttonRow.removeFromRight (110);
    buttonRow.removeFromRight (10);
    l.cancelButton = buttonRow.removeFromRight (90);

    return l;
}
} // namespace DrumMidi
