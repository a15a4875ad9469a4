#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <optional>

/** The shapes and positions of the look and feel's drawing, as pure functions of sizes, so
    that drawing and tests share one source. Pixels; angles in radians clockwise from 12
    o'clock. */
namespace LookAndFeelGeometry
{
//==============================================================================
/** A rotary knob in the given bounds: nothing is drawn unless radius > 0. */
struct Rotary
{
    juce::Rectangle<float> area;   // the bounds reduced by 6 on every side
    juce::Point<float> centre;
    float radius = 0;              // half the smaller side of the area
    float lineWidth = 0;           // arcs
    float arcRadius = 0;
    float knobDiameter = 0;

    bool isDrawn() const noexcept  { return radius > 0; }
};

Rotary rotary (juce::Rectangle<int> bounds);

/** The point at the angle on a circle about the centre. */
juce::Point<float> pointOnCircle (juce::Point<float> centre, float radius, float angle);

/** The value angle for a slider position (clamped to [0, 1]). */
float rotaryAngle (float proportion, float startAngle, float endAngle);

/** The layout of a slider marked "sensitivityReadout": value box at the bottom, knob above. */
struct Readout
{
    juce::Rectangle<int> valueBox, knob;
};

Readout readout (int width, int height);

/** A scroll bar's thumb pill; empty when a side would not be positive. */
juce::Rectangle<float> scrollbarThumb (bool vertical, int x, int y, int width, int height,
                                       int thumbStart, int thumbSize);

/** Corner size making a pill of the rectangle. */
float pillCorner (juce::Rectangle<float>);

//==============================================================================
/** Buttons: area inset by half a pixel, corner radius by where the button sits. */
juce::Rectangle<float> buttonArea (int width, int height);
float buttonCornerRadius (bool insidePropertyComponent, bool compactAutoFit);

/** Where a text button's text goes. */
juce::Rectangle<int> buttonTextArea (int width, int height);

/** The box and text of a toggle button. referenceSize is 25 in property panels, else the
    button's height. */
struct ToggleBox
{
    juce::Rectangle<int> tickArea, textArea;   // textArea is empty without text
    juce::Rectangle<int> box;                  // the square box, size max(0, S - 8)
};

ToggleBox toggleBox (int width, int height, bool hasText, int referenceSize);

/** Text boxes 25 px high or more are underlined; lower ones outlined. */
bool textEditorIsUnderlined (int height);

//==============================================================================
/** The combo box arrow's area and the chevron's three points in an area. */
juce::Rectangle<float> comboBoxArrowArea (int width, int height);
std::array<juce::Point<float>, 3> downChevron (juce::Rectangle<float> area);

//==============================================================================
/** The separator left of a toolbar item, or none when the toolbar is 24 px high or less. */
std::optional<juce::Rectangle<int>> toolbarSeparator (int itemX, int toolbarHeight);

/** The face of a toolbar button of the item's size. */
juce::Rectangle<float> toolbarButtonFace (int width, int height);

/** The overflow button's 22 x 28 box, centred, and its three dots (diameter 2). */
juce::Rectangle<float> overflowBox (int width, int height);
std::array<juce::Rectangle<float>, 3> overflowDots (int width, int height);

/** Where a tooltip of the text layout's size opens for the mouse at screenPos. */
juce::Rectangle<int> tooltipBounds (juce::Point<float> layoutSize, juce::Point<int> screenPos,
                                    juce::Rectangle<int> parentArea);

//==============================================================================
/** An alert window's bounds, resized about its centre: width within [400, 800], height at
    least 200. */
juce::Rectangle<int> alertWindowBounds (juce::Rectangle<int> created);

/** Where an alert window's text is drawn, for its size and whether it has an icon. */
juce::Rectangle<int> alertTextArea (int width, int height, bool hasIcon);
juce::Rectangle<float> alertIconArea();

/** The tab width for a bar of that width and tab count; 120 outside a bar (barWidth < 0). */
int tabBestWidth (int barWidth, int numTabs);

/** A property row's editor area. */
juce::Rectangle<int> propertyContentArea (int width, int height);

/** A document window's title: where the icon and the text go. */
struct TitleBar
{
    int iconWidth = 0;
    juce::Rectangle<int> icon;   // empty without an icon
    juce::Rectangle<int> text;
};

TitleBar titleBar (int width, int height, int titleSpaceX, int titleSpaceW, int titleTextWidth,
                   bool hasIcon, bool textOnLeft);

/** The non-native file browser's layout. */
struct FileBrowser
{
    juce::Rectangle<int> preview, pathBox, upButton, list, filenameBox;
};

FileBrowser fileBrowser (int width, int height, bool hasPreview, bool saveMode);
} // namespace LookAndFeelGeometry
