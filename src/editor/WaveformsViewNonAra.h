#pragma once

#include "editor/WaveformsView.h"

/** The lane area of the non-ARA workspace: the same lanes and gestures, with a hint on how to
    capture audio while no lane exists. Message thread only. */
class WaveformsViewNonAra  : public WaveformsView
{
public:
    WaveformsViewNonAra();
    ~WaveformsViewNonAra() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformsViewNonAra)
};
