#pragma once

#include "lookandfeel/DrumTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The look and feel shared by every editor of the process, in the colours of one theme.

    Message thread only. One instance, reached through GetSharedLookAndFeel.
*/
class ZanticLookAndFeel  : public juce::LookAndFeel_V4
{
public:
    enum ColourIds
    {
        accentColourId = 0x2340004
    };

    ZanticLookAndFeel();

    const DrumTheme& getTheme() const noexcept   { return theme; }

private:
    DrumTheme theme;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZanticLookAndFeel)
};
