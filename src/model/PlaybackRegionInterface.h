#pragma once


#include <juce_graphics/juce_graphics.h>

#include <optional>

class AudioSourceInterface;
class RegionSequenceInterface;

/** One host region as the region views read it: where it plays in song time, which part of its
    audio source it plays, its name and colour, and the note-model region that holds its
    results.

    The ARA layer implements it over the host's playback region and forwards the host's
    notifications to the listeners after the document state has handled them; tests serve it
    from captured clips, or reach that implementation through a document their in-process host
    builds with the ARA API. Message thread only. The object outlives every notification it
    sends, up to and including willDestroyPlaybackRegion.
*/
class PlaybackRegionInterface
{
public:
    PlaybackRegionInterface() = default;
    virtual ~PlaybackRegionInterface() = default;

    //==============================================================================
    /** Seconds of song time. */
    virtual juce::Range<double> getPlaybackRange() const = 0;
    /** Seconds of the audio source's time: the part of the source the region plays. */
    virtual juce::Range<double> getModificationRange() const = 0;
    /** The region's host name, else its audio modification's, else its audio source's; empty
        when none has one. */
    virtual juce::String getName() const = 0;
    /** The region's host colour, else its track's, with alpha 1; nothing when neither has one. */
    virtual std::optional<juce::Colour> getColour() const = 0;
    /** Never null. */
    virtual AudioSourceInterface* getAudioSource() const = 0;
    /** Null while the region belongs to no track. */
    virtual RegionSequenceInterface* getRegionSequence() const = 0;
    /** The region key of its results in the note model (result key: track label, "|", this);
        empty while it belongs to no track, and from willRemovePlaybackRegionFromRegionSequence on. */
    virtual juce::String getRegionKey() const = 0;
    /** Stable while the region lives. */
    virtual const void* getHostObjectKey() const = 0;

    //==============================================================================
    /** A change the host is about to make: the region's own values, without fallbacks. */
    struct Properties
    {
        juce::Range<double> playbackRange;
        juce::Range<double> modificationRange;
        std::optional<juce::String> name;
        std::optional<juce::Colour> colour;
    };

    struct Listener
    {
        virtual ~Listener() = default;
        /** The region still shows the old values. */
        virtual void willUpdatePlaybackRegionProperties (PlaybackRegionInterface*, const Properties& /*newProperties*/) {}
        virtual void didUpdatePlaybackRegionProperties (PlaybackRegionInterface*) {}
        /** scopeFlags as the host's content-update flags: a set bit says that part did not change. */
        virtual void didUpdatePlaybackRegionContent (PlaybackRegionInterface*, int /*scopeFlags*/) {}
        virtual void willDestroyPlaybackRegion (PlaybackRegionInterface*) {}
    };

    /** A listener may remove itself (or others) from within a callback. */
    void addListener (Listener* l)      { listeners.add (l); }
    void removeListener (Listener* l)   { listeners.remove (l); }

protected:
    template <typename Callback>
    void callListeners (Callback&& callback)   { listeners.call (std::forward<Callback> (callback)); }

private:
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (PlaybackRegionInterface)
};
