/*
 * Supplies only the capture hint; painting, stacking and gestures come from WaveformsView.
 */
#include "editor/WaveformsViewNonAra.h"

WaveformsViewNonAra::WaveformsViewNonAra()
    : WaveformsView ("Press Capture button and DAW play to start capturing audio for analysis")
{
}

WaveformsViewNonAra::~WaveformsViewNonAra() = default;
