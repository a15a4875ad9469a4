#pragma once

#include "lookandfeel/DrumTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The look and feel shared by every editor of the process, in the colours of one theme.

    Installed as JUCE's default, so stock components (menus, alerts, tooltips, property panels)
    draw through it as well as ours. Components look colours up by the palette ids below with
    findColour; a colour set on the component itself wins.

    Style keys read from components (exact names unless said otherwise):
    - buttons named "Outlined"/"xOutlined": no fill at rest, always an outline;
      "Text"/"xText": no fill at rest and no outline, accent text when toggled on;
      "x", "xOutlined", "xText": fill and text from the button's TextButton colour ids;
      "OnDlg": focus outline while focused; any name containing "-noUp-": text not upper-cased;
    - button properties "compactAutoFit" (2 px corners, small Arial text, accent outline),
      "secondaryAction" (smaller Arial text) and "HasFocus" (as "OnDlg");
    - slider property "sensitivityReadout": readout layout, accent value box, no focus ring;
    - a label named "xxTempo" gets a rounded frame; a label whose parent is named "key" stays
      opaque when disabled.

    Fonts come only from the embedded files: Roboto Medium is the default family (Roboto Bold
    for its bold requests), Liberation Sans serves "Arial", Roboto Condensed is held for views
    that want it. No font of the machine is ever used.

    Message thread only. One shared instance, reached through GetSharedLookAndFeel.
*/
class ZanticLookAndFeel  : public juce::LookAndFeel_V4
{
public:
    /** The palette: the system's own colour ids in this look and feel's colour table. */
    enum ColourIds
    {
        windowBackgroundColourId    = 0x2340000,
        panelColourId               = 0x2340001,
        raisedPanelColourId         = 0x2340002,
        textColourId                = 0x2340003,
        accentColourId              = 0x2340004,
        textOnAccentColourId        = 0x2340005,
        controlColourId             = 0x2340006,
        controlTextColourId         = 0x2340007,
        dimTextColourId             = 0x2340008,
        focusColourId               = 0x2340009,
        toolbarButtonColourId       = 0x234000a,
        toolbarTextColourId         = 0x234000b,
        menuColourId                = 0x234000c,
        menuTextColourId            = 0x234000d,
        bubbleColourId              = 0x234000e,
        infoTextColourId            = 0x234000f,
        overlayAccentColourId       = 0x2340011,
        playheadColourId            = 0x2340012,
        loopMarkerShadeColourId     = 0x2340013,
        loopMarkerColourId          = 0x2340014,
        rulerColourId               = 0x2340015,
        rulerTextColourId           = 0x2340016,
        outlineColourId             = 0x2340017,
        gridLineColourId            = 0x2340019,

        gradientStartColourId       = 0x2350000,   ///< theme gradient, low end (note colours)
        gradientEndColourId         = 0x2350001,   ///< theme gradient, high end

        timeSelectionColourId       = 0x2310004,   ///< time selection fill in the editor overlay
        loopBoundaryColourId        = 0x2310005,   ///< loop boundary lines
        loopShadeColourId           = 0x2310008    ///< shade over the time outside the loop
    };

    /** JUCE's id for the lasso fill, which LassoComponent reads without naming it. */
    static constexpr int lassoFillColourId = 0x1000440;

    ZanticLookAndFeel();
    ~ZanticLookAndFeel() override;

    //==============================================================================
    const DrumTheme& getTheme() const noexcept   { return theme; }

    /** Makes the theme current and, if this is JUCE's default look and feel, re-installs it so
        every component on the desktop repaints. Does nothing for the theme already current. */
    void applyTheme (const DrumTheme&);

    /** Fills the colour table from the current theme: palette, roles, then JUCE's ids. */
    void rebuildColourScheme();

    /** The first step of rebuildColourScheme: the gradient and the palette ids. */
    void setBasePalette();

    //==============================================================================
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    juce::Typeface::Ptr getDefaultTypeface() const     { return defaultTypeface; }
    juce::Typeface::Ptr getBoldTypeface() const        { return boldTypeface; }
    juce::Typeface::Ptr getCondensedTypeface() const   { return condensedTypeface; }
    juce::Typeface::Ptr getArialTypeface() const       { return arialTypeface; }

    //==============================================================================
    // Buttons, labels and text boxes
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOver, bool isButtonDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOver, bool isButtonDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isMouseOver, bool isButtonDown) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    // Sliders and scroll bars
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;
    int getDefaultScrollbarWidth() override   { return 8; }

    // Popup menus and combo boxes
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    // Toolbar and tooltips
    void paintToolbarBackground (juce::Graphics&, int width, int height, juce::Toolbar&) override;
    juce::Button* createToolbarMissingItemsButton (juce::Toolbar&) override;
    void paintToolbarButtonBackground (juce::Graphics&, int width, int height, bool isMouseOver,
                                       bool isMouseDown, juce::ToolbarItemComponent&) override;
    void paintToolbarButtonLabel (juce::Graphics&, int x, int y, int width, int height,
                                  const juce::String& text, juce::ToolbarItemComponent&) override;
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // Windows, dialogs and panels
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType,
                                          int numButtons, juce::Component* associatedComponent) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    int getAlertWindowButtonHeight() override   { return 30; }
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h,
                                     int titleSpaceX, int titleSpaceW, const juce::Image* icon,
                                     bool drawTitleTextOnLeft) override;
    void drawResizableWindowBorder (juce::Graphics&, int w, int h, const juce::BorderSize<int>&,
                                    juce::ResizableWindow&) override;
    int getTabButtonBestWidth (juce::TabBarButton&, int tabDepth) override;
    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    void drawPropertyComponentBackground (juce::Graphics&, int width, int height, juce::PropertyComponent&) override;
    juce::Rectangle<int> getPropertyComponentContentPosition (juce::PropertyComponent&) override;
    void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image& cachedImage) override;
    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height, double progress,
                          const juce::String& textToShow) override;
    void drawFileBrowserRow (juce::Graphics&, int width, int height, const juce::File&, const juce::String& filename,
                             juce::Image* icon, const juce::String& fileSizeDescription,
                             const juce::String& fileTimeDescription, bool isDirectory, bool isItemSelected,
                             int itemIndex, juce::DirectoryContentsDisplayComponent&) override;
    void layoutFileBrowserComponent (juce::FileBrowserComponent&, juce::DirectoryContentsDisplayComponent*,
                                     juce::FilePreviewComponent*, juce::ComboBox* currentPathBox,
                                     juce::TextEditor* filenameBox, juce::Button* goUpButton) override;

    //==============================================================================
    /** The fill under buttons and toggle boxes: base tinted by the state. */
    juce::Colour stateFill (juce::Colour base, bool disabled, bool pressed, bool mouseOver) const;

private:
    DrumTheme theme;
    juce::Typeface::Ptr defaultTypeface, boldTypeface, condensedTypeface, arialTypeface;
    juce::Typeface::Ptr buttonTypeface;   // the text-button font is made from it

    juce::TextLayout layoutTooltip (const juce::String& text, juce::Colour) const;
    void layOutAlertButtons (juce::AlertWindow&) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZanticLookAndFeel)
};
