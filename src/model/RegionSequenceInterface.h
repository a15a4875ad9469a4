#pragma once


#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

class PlaybackRegionInterface;
class MusicalContextInterface;

/** One host track as the workspace and the region views read it: its names, colour, order,
    the note-model track that shows it, and its playback regions.

    The ARA layer implements it over the host's region sequence and forwards the host's
    notifications to the listeners, after the document state has handled them (so the track
    label already follows a rename in didUpdateRegionSequenceProperties); tests serve it from
    captured clips, or reach that implementation through a document their in-process host
    builds with the ARA API. Message thread only. The object outlives every notification it
    sends, up to and including willDestroyRegionSequence.
*/
class RegionSequenceInterface
{
public:
    RegionSequenceInterface() = default;
    virtual ~RegionSequenceInterface() = default;

    //==============================================================================
    /** The host's name as it gave it; nothing when it gave none. */
    virtual std::optional<juce::String> getHostName() const = 0;
    /** The name to show: the host name without "|", or "no name", "no name 2", ... when that is
        empty. Never empty. */
    virtual juce::String getDisplayName() const = 0;
    /** The key of the note-model track that shows the sequence; never empty, never holds "|". */
    virtual juce::String getTrackLabel() = 0;
    /** The host's colour with alpha 1; nothing when it gave none. */
    virtual std::optional<juce::Colour> getColour() const = 0;
    /** The host's order of its tracks; lower comes first. */
    virtual int getOrderIndex() const = 0;
    /** The musical context the track follows, or null. */
    virtual MusicalContextInterface* getMusicalContext() const = 0;
    /** In the order they joined the sequence. */
    virtual std::vector<PlaybackRegionInterface*> getPlaybackRegions() const = 0;
    /** Stable while the sequence lives: the key by which the processor and the display transport
        name the edited track. */
    virtual const void* getHostObjectKey() const = 0;

    //==============================================================================
    /** A change the host is about to make; the sequence still shows the old values. */
    struct Properties
    {
        std::optional<juce::String> name;
        std::optional<juce::Colour> colour;
        int orderIndex = 0;
    };

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void willUpdateRegionSequenceProperties (RegionSequenceInterface*, const Properties& /*newProperties*/) {}
        virtual void didUpdateRegionSequenceProperties (RegionSequenceInterface*) {}
        virtual void didAddPlaybackRegionToRegionSequence (RegionSequenceInterface*, PlaybackRegionInterface*) {}
        virtual void willRemovePlaybackRegionFromRegionSequence (RegionSequenceInterface*, PlaybackRegionInterface*) {}
        virtual void willDestroyRegionSequence (RegionSequenceInterface*) {}
    };

    /** A listener may remove itself (or others) from within a callback. */
    void addListener (Listener* l)      { listeners.add (l); }
    void removeListener (Listener* l)   { listeners.remove (l); }

protected:
    template <typename Callback>
    void callListeners (Callback&& callback)   { listeners.call (std::forward<Callback> (callback)); }

private:
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (RegionSequenceInterface)
};
