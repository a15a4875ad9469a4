#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A small floating component that a ProgressMonitorSite shows over its host. */
class GuiAttachment  : public juce::Component
{
public:
    GuiAttachment() = default;
    ~GuiAttachment() override = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuiAttachment)
};
