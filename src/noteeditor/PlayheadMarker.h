#pragma once

#include "editor/PlayHeadState.h"
#include "editor/ViewModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

class BarTrack;

/** The playhead's pentagon on the ruler. Dragging it moves the host's playhead (snapped unless
    Shift is held). A child of the ruler; the workspace's playhead timer calls SetTime.
    Message thread only. */
class PlayheadMarker  : public juce::Component,
                        private ViewModel::Listener
{
public:
    PlayheadMarker (PlayHeadState&, ViewModel&, BarTrack& ruler);
    ~PlayheadMarker() override;

    /** Places the marker over this song time on the ruler. */
    void SetTime (double timeSeconds);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    PlayHeadState& playHead;
    ViewModel& viewModel;
    BarTrack& ruler;
    juce::Path outline;
    ViewModel::InteractionHold interaction;

    void visibleRangeChanged (const juce::Range<double>&) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlayheadMarker)
};
