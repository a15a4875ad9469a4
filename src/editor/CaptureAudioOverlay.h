#pragma once

#include "editor/PlayHeadState.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The dark cover over the non-ARA timeline that tells the user how to capture audio and what
    the capture is doing: the instructions while not armed, "Ready to Capture Audio" while armed
    before the host has played, and "** Audio Capture In Progress **" with a running bar once
    the host played while armed. A stop of the host keeps the last state: the capture goes on
    until the user stops it.

    Owned by the non-ARA workspace, which shows and arms it; the playhead state must outlive it.
    Message thread only.
*/
class CaptureAudioOverlay  : public juce::Component,
                             private PlayHeadState::Listener
{
public:
    explicit CaptureAudioOverlay (PlayHeadState&);
    ~CaptureAudioOverlay() override;

    enum class State { instructions, ready, inProgress };

    /** playingSeen: whether the host already plays as the capture is armed. */
    void setArmed (bool armed, bool playingSeen);
    bool isArmed() const noexcept              { return armed; }
    bool hasSeenPlaying() const noexcept       { return playingSeen; }
    State getState() const;

    /** Only while the overlay is visible. */
    void showProgressBar (bool show);
    bool isProgressBarShown() const            { return progressBar.getParentComponent() == this; }
    juce::ProgressBar& getProgressBar() noexcept   { return progressBar; }

    /** Top-left of the instructions' box (370 x 40 title, then the steps) in an overlay of that
        size: centred, never left of or above 0. */
    static juce::Point<int> instructionsOrigin (int width, int height);
    static juce::Rectangle<int> progressBarBounds (int width);

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    PlayHeadState& playHead;
    bool armed = false;
    bool playingSeen = false;
    double progress = -1.0;   // outside 0..1: the bar runs without a known end
    juce::ProgressBar progressBar { progress };

    void playingChanged (bool isPlaying) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CaptureAudioOverlay)
};
