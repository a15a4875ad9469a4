#pragma once

#include "editor/ContextMenuButton.h"
#include "lookandfeel/PopupMenuCloser.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The plain name panel at the left end of a lane (the bar ruler's "Bars", the note row's
    "Notes"). A right-click offers the context menu of menuTarget, filled by the owner.
    Message thread. */
class TrackHeader  : public juce::Component
{
public:
    /** menuTarget is not owned and may be null: then no menu is ever shown. */
    TrackHeader (const juce::String& name, juce::Component* menuTarget);
    ~TrackHeader() override;

    /** Fills the right-click menu; empty means no menu. */
    std::function<void (juce::PopupMenu&)> onFillContextMenu;
    /** The chosen item id, 0 when the menu was dismissed; only while the header exists. */
    std::function<void (int)> onContextMenuResult;

    juce::Label& getLabel() noexcept   { return label; }
    /** Owned but neither added nor shown here: a user of the header may add and show it; it then
        sits at the top right. */
    ContextMenuButton& getMenuButton() noexcept   { return menuButton; }

    void mouseDown (const juce::MouseEvent&) override;
    void resized() override;
    void paint (juce::Graphics&) override;

private:
    juce::Label label;
    juce::Component* menuTarget = nullptr;   // not owned
    ContextMenuButton menuButton;
    PopupMenuCloser contextMenu;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackHeader)
};
