#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The lane area of a workspace: stacks its children (the lanes, owned by the workspace) one
    lane high from the top, shows a hint when it has none, and hands wheel and pinch gestures
    to the note editor so that scrolling over a lane scrolls the notes too.

    Message thread only. */
class WaveformsView  : public juce::Component
{
public:
    WaveformsView();
    ~WaveformsView() override;

    /** The note editor; not owned, may be null. */
    juce::Component* wheelTarget = nullptr;

    juce::String getEmptyText() const   { return emptyText; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void mouseMagnify (const juce::MouseEvent&, float scaleFactor) override;

protected:
    explicit WaveformsView (const juce::String& textWhenEmpty);

private:
    const juce::String emptyText;

    bool targetTakesGestures() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformsView)
};
