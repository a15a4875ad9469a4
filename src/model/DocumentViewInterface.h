#pragma once

#include "platform/ListenerList.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

class MusicalContextInterface;
class PlaybackRegionInterface;
class RegionSequenceInterface;

/** The host's document as one of its editor views shows it: the tracks in the host's order,
    whether the host is editing the document, what the user selected in the host and which
    tracks the host asks the editor to hide.

    The ARA layer implements it over the document and the editor view the host bound to the
    instance; tests serve it from a simulated document. Message thread only.
*/
class DocumentViewInterface
{
public:
    DocumentViewInterface() = default;
    virtual ~DocumentViewInterface() = default;

    //==============================================================================
    /** In document order. */
    virtual std::vector<RegionSequenceInterface*> getRegionSequences() const = 0;
    /** In document order. */
    virtual std::vector<MusicalContextInterface*> getMusicalContexts() const = 0;
    /** True between the host's beginning and end of an edit cycle: the document may be half
        changed, so views wait for didEndEditing before they rebuild. */
    virtual bool isHostEditing() const = 0;

    struct Selection
    {
        std::vector<PlaybackRegionInterface*> playbackRegions;
        std::vector<RegionSequenceInterface*> regionSequences;
        std::optional<juce::Range<double>> timeRange;   // seconds of song time
    };

    /** The host's last selection (empty before the first). */
    virtual Selection getSelection() const = 0;
    virtual std::vector<RegionSequenceInterface*> getHiddenRegionSequences() const = 0;

    //==============================================================================
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void willBeginEditing() {}
        virtual void didEndEditing() {}
        virtual void didAddRegionSequenceToDocument (RegionSequenceInterface*) {}
        virtual void willRemoveRegionSequenceFromDocument (RegionSequenceInterface*) {}
        virtual void didReorderRegionSequencesInDocument() {}
        virtual void onNewSelection (const Selection&) {}
        virtual void onHideRegionSequences (const std::vector<RegionSequenceInterface*>&) {}
    };

    /** A listener may remove itself (or others) from within a callback. */
    void addListener (Listener* l)      { listeners.add (l); }
    void removeListener (Listener* l)   { listeners.remove (l); }

protected:
    template <typename Callback>
    void callListeners (Callback&& callback)   { listeners.call (std::forward<Callback> (callback)); }

private:
    zantic::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (DocumentViewInterface)
};
