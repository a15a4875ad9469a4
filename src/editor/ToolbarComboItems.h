#pragma once

#include "editor/SnapGridSelector.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** A toolbar item of a right-aligned label and a combo box beside it. Horizontal toolbars only. */
class LabeledComboToolbarItem  : public juce::ToolbarItemComponent
{
public:
    LabeledComboToolbarItem (int itemId, const juce::String& labelText, int labelMinWidth);

    void setSizes (int preferred, int minimum, int maximum)   { preferredSize = preferred; minSize = minimum; maxSize = maximum; }

    bool getToolbarItemSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum) override;
    void paintButtonArea (juce::Graphics&, int, int, bool, bool) override {}
    void contentAreaChanged (const juce::Rectangle<int>&) override {}
    void resized() override;

    juce::Label label;
    juce::ComboBox comboBox;

protected:
    const int labelMinWidth;
    int minSize = 80, preferredSize = 200, maxSize = 300;
};

//==============================================================================
/** The ARA toolbar's track chooser; reports the key of the chosen entry ("<None>" for the
    last one). The toolbar fills it (ZanticToolbarComponent::setTrackList). */
class TrackSelectorToolbarItem  : public LabeledComboToolbarItem,
                                  private juce::ComboBox::Listener
{
public:
    static constexpr int itemId = 3;

    TrackSelectorToolbarItem();
    ~TrackSelectorToolbarItem() override;

    std::function<void (const juce::String&)> onChange;
    std::vector<juce::String> trackKeys;   // the key of each entry by position

private:
    void comboBoxChanged (juce::ComboBox*) override;
};

//==============================================================================
/** The labelled snapping-grid chooser ("Snap:"). */
class SnapToComboToolbarItem  : public juce::ToolbarItemComponent
{
public:
    static constexpr int itemId = 7;

    explicit SnapToComboToolbarItem (const juce::String& labelText);

    bool getToolbarItemSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum) override;
    void paintButtonArea (juce::Graphics&, int, int, bool, bool) override {}
    void contentAreaChanged (const juce::Rectangle<int>&) override {}
    void resized() override;

    juce::Label label;
    SnapGridSelector selector;
};

//==============================================================================
/** Toolbar items drawn together inside one rounded capsule (the note tools). Owns them. */
class ToolbarButtonGroup  : public juce::ToolbarItemComponent
{
public:
    explicit ToolbarButtonGroup (int itemId);

    /** Appends a member of this width; a null item is ignored. */
    void addButton (juce::ToolbarItemComponent* item, int width);

    int getNumButtons() const noexcept                              { return buttons.size(); }
    juce::ToolbarItemComponent* getButton (int index) const noexcept  { return buttons[index]; }

    bool getToolbarItemSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum) override;
    void paintButton (juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    void paintButtonArea (juce::Graphics&, int width, int height, bool, bool) override;
    void contentAreaChanged (const juce::Rectangle<int>&) override {}
    void resized() override;

private:
    juce::OwnedArray<juce::ToolbarItemComponent> buttons;
    juce::Array<int> widths;
    const int gap = 4;
};

//==============================================================================
/** A thin vertical line between groups of toolbar items. */
class ButtonHeightToolbarSeparator  : public juce::ToolbarItemComponent
{
public:
    static constexpr int itemId = 27;

    ButtonHeightToolbarSeparator();

    bool getToolbarItemSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum) override;
    void paintButton (juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    void paintButtonArea (juce::Graphics&, int width, int height, bool, bool) override;
    void contentAreaChanged (const juce::Rectangle<int>&) override {}
};
