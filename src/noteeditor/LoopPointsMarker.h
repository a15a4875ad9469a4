#pragma once

#include "editor/PlayHeadState.h"
#include "editor/ViewModel.h"
#include "model/SongDataModel.h"
#include "noteeditor/BaseMarker.h"

/** The host's loop on the ruler's loop strip: a begin and an end handle and the bar between
    them. Dragging a handle resizes the loop, dragging the bar moves it, a double-click on any
    of them switches looping. Every change goes to the playhead state, which asks the host.

    Clicks between the markers fall through to the ruler. A child of the ruler, shown while the
    host loops. Message thread only.
*/
class LoopPointsMarker  : public juce::Component,
                          private PlayHeadState::Listener,
                          private ViewModel::Listener,
                          private BaseMarker::LoopMarkerEventCallback
{
public:
    LoopPointsMarker (PlayHeadState&, ViewModel&, SongDataModel&, juce::Colour markerColour);
    ~LoopPointsMarker() override;

    void setVisible (bool shouldBeVisible) override;
    void paint (juce::Graphics&) override {}
    void resized() override;

    LoopPointMarker& getBeginHandle() noexcept     { return begin; }
    LoopCenterMarker& getCentreBar() noexcept      { return centre; }
    LoopPointMarker& getEndHandle() noexcept       { return end; }

private:
    PlayHeadState& playHead;
    ViewModel& viewModel;
    SongDataModel& songModel;
    LoopPointMarker begin;
    LoopCenterMarker centre;
    LoopPointMarker end;
    juce::Range<float> loopAtPress;
    double timeAtPress = 0.0;
    juce::Colour colour;

    void placeFor (juce::Range<float> loopSeconds);
    double pixelOf (double timeSeconds) const;
    double timeOf (double x) const;
    void dragMarker (BaseMarker*, const juce::MouseEvent&);

    void loopingChanged (bool) override                                  { repaint(); }
    void loopRangeChanged (juce::Range<float>) override;
    void visibleRangeChanged (const juce::Range<double>&) override;
    void timeSelectionChanged (const juce::Range<float>&) override      { repaint(); }

    void markerMouseDown (BaseMarker*, const juce::MouseEvent&) override;
    void markerMouseDrag (BaseMarker*, const juce::MouseEvent&) override;
    void markerMouseUp (BaseMarker*, const juce::MouseEvent&) override;
    void markerDoubleClicked (BaseMarker*, const juce::MouseEvent&) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopPointsMarker)
};
