#pragma once

#include "analysis/WaveformSource.h"
#include "editor/WaveformRenderer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ClipWaveformCache;
class TrackView;

/** One captured clip's box in its track's lane: not a component, the lane (owner) paints it.
    Its waveform comes from the clip cache's source of the clip's file; a file that is missing
    or unreadable shows "Captured Audio not found" in its place.

    Owned by its TrackView; the cache outlives it. Message thread only.
*/
class ClipView  : private juce::ChangeListener,
                  public juce::SettableTooltipClient
{
public:
    /** regionKey is the clip's region in the note model (its file name); start and end are
        song seconds; file is the captured file's full path. */
    ClipView (const juce::String& regionKey, double start, double end, const juce::String& file, juce::Colour colour,
              ClipWaveformCache* clipCache, TrackView* owner);
    ~ClipView() override;

    //==============================================================================
    /** Draws the clip into box (lane coordinates); clipRange is its visible part in seconds
        from the clip's start, that is, of its file. */
    void paint (juce::Graphics&, juce::Rectangle<float> box, juce::Range<double> clipRange);

    /** Repaints the owner when the state changed. */
    void setSelected (bool shouldBeSelected);
    bool isSelected() const noexcept                  { return selected; }

    void setColour (juce::Colour newColour);
    juce::Colour getColour() const noexcept           { return colour; }

    /** The source turned out unreadable and without channels. */
    bool isAudioMissing() const;

    //==============================================================================
    const juce::String& getFile() const noexcept      { return file; }
    const juce::String& getRegionKey() const noexcept { return regionKey; }
    double getStart() const noexcept                  { return start; }
    double getEnd() const noexcept                    { return end; }
    zantic::waveform::Renderer& getRenderer() noexcept   { return renderer; }
    const std::shared_ptr<zantic::waveform::Source>& getSource() const noexcept   { return source; }

private:
    juce::String file;
    juce::String regionKey;
    double start = 0.0, end = 0.0;
    ClipWaveformCache* clipCache = nullptr;   // not owned
    std::shared_ptr<zantic::waveform::Source> source;
    zantic::waveform::Renderer renderer;
    TrackView* owner = nullptr;               // not owned
    bool selected = false;
    juce::Colour colour;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClipView)
};
