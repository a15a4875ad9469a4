#pragma once

#include "drummapping/Mapping.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

/** Where the children of the mapping editor and of its name dialog go: pure functions from the
    component's size to rectangles, so that the geometry can be checked without a window.
*/
namespace DrumMidi
{
struct MappingEditorLayout
{
    juce::Rectangle<int> activeLabel, chooser, newButton, importButton;
    juce::Rectangle<int> kindLabel, unsavedLabel, editDetailsButton, revertButton;
    juce::Rectangle<int> drumHeader, noteHeader;
    std::array<juce::Rectangle<int>, numDrumClasses> drumLabels, noteInputs, previousNoteLabels;
    juce::Rectangle<int> tableArea, rangeHint, messageLabel;
    juce::Rectangle<int> closeButton, saveButton;
    int footerLineY = 0;

    /** The table's fixed grid: header height, row pitch and the x of the column line. */
    static constexpr int headerHeight = 26, rowHeight = 34, drumColumnWidth = 180;
};

/** The editor's layout for a component of this size (440 x 576 by default); rows that do not
    fit shrink to what is left, none goes below zero. */
MappingEditorLayout LayOutMappingEditor (int width, int height);

struct PresetNameLayout
{
    juce::Rectangle<int> nameLabel, nameEditor, descriptionLabel, descriptionEditor, errorLabel;
    juce::Rectangle<int> cancelButton, saveButton;
};

/** The name dialog's layout for contents of this size (430 x 286 by default). */
PresetNameLayout LayOutPresetNameContents (int width, int height);
} // namespace DrumMidi
