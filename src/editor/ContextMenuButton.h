#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The small down chevron of the track headers that opens their context menu; the owner sets
    what a click does. 16 x 12 pixels, no keyboard focus. Message thread only. */
class ContextMenuButton  : public juce::DrawableButton
{
public:
    ContextMenuButton();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContextMenuButton)
};
