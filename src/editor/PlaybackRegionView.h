#pragma once

#include "analysis/WaveformSource.h"
#include "editor/WaveformRenderer.h"
#include "model/AudioSourceInterface.h"
#include "model/DocumentViewInterface.h"
#include "model/PlaybackRegionInterface.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class WaveformCache;

/** One host region's box in its lane: not a component, the lane (owner) paints it. It follows
    the region, its audio source, its peak source and the host's selection, and repaints the
    owner when any of them changes what the box shows.

    Owned by its RegionSequenceView; the region outlives it. Message thread only.
*/
class PlaybackRegionView  : private juce::ChangeListener,
                            public juce::SettableTooltipClient,
                            private AudioSourceInterface::Listener,
                            private PlaybackRegionInterface::Listener,
                            private DocumentViewInterface::Listener
{
public:
    /** editorView may be null: the box then never shows as selected. */
    PlaybackRegionView (DocumentViewInterface* editorView, PlaybackRegionInterface* region, juce::Colour laneColour,
                        WaveformCache* waveformCache, juce::Component* owner);
    ~PlaybackRegionView() override;

    //==============================================================================
    /** Draws the region into box (lane coordinates); sourceRange is its visible audio, in
        seconds of the audio modification. */
    void paint (juce::Graphics&, juce::Rectangle<float> box, juce::Range<double> sourceRange);

    /** The fill: the region's host colour, else its track's, else the lane's. */
    juce::Colour getFillColour() const;
    /** True when the host gives no audio and no peaks exist to draw instead. */
    bool isAudioMissing() const;

    //==============================================================================
    PlaybackRegionInterface* getPlaybackRegion() const noexcept   { return playbackRegion; }
    bool isSelected() const noexcept                              { return selected; }
    zantic::waveform::Renderer& getRenderer() noexcept            { return renderer; }
    const std::shared_ptr<zantic::waveform::Source>& getSource() const noexcept   { return source; }

private:
    DocumentViewInterface* editorView = nullptr;       // not owned
    PlaybackRegionInterface* playbackRegion = nullptr; // not owned
    AudioSourceInterface* audioSource = nullptr;       // not owned; null once the host destroyed it
    WaveformCache* waveformCache = nullptr;            // not owned
    std::shared_ptr<zantic::waveform::Source> source;
    zantic::waveform::Renderer renderer;
    juce::Component* owner = nullptr;                  // not owned
    bool selected = false;
    juce::Colour laneColour;

    void repaintOwner();

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void didEnableAudioSourceSamplesAccess (AudioSourceInterface*, bool enable) override;
    void willDestroyAudioSource (AudioSourceInterface*) override;
    void willUpdatePlaybackRegionProperties (PlaybackRegionInterface*, const PlaybackRegionInterface::Properties&) override;
    void didUpdatePlaybackRegionContent (PlaybackRegionInterface*, int scopeFlags) override;
    void onNewSelection (const DocumentViewInterface::Selection&) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaybackRegionView)
};
