#pragma once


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
    instance; tests reach that implementation through a document their in-process host builds
    with the ARA API. Message thread only.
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
    // What the editor view asks of the document state behind the host's document.

    /** The identity the plug-in gave the track: 32 lower-case hexadecimal digits, kept in the
        host's project; empty for a sequence this document did not make. */
    virtual juce::String getTrackIdentity (RegionSequenceInterface&) const = 0;
    /** A live sequence with the identity, else the one the last project restore mapped it to;
        null for an empty identity or when none matches. */
    virtual RegionSequenceInterface* findRegionSequenceByTrackIdentity (const juce::String& trackIdentity) const = 0;
    /** The text under which the region's results are stored in the host's project. */
    virtual juce::String makeClipKey (PlaybackRegionInterface&) = 0;
    /** The region a stored clip key names; with positionalOnly the position recorded in the key
        decides between regions of the same audio. Null when none matches. */
    virtual PlaybackRegionInterface* findPlaybackRegionForClipKey (const juce::String& clipKey, const juce::String& trackName,
                                                                   bool positionalOnly) = 0;

    /** The track label of the first sequence, in document order, that no open editor of the
        document edits; empty when every one is taken. */
    virtual juce::String chooseFirstFreeTrack() = 0;
    /** Whether an open editor of the document edits exactly this track. */
    virtual bool isTrackOpenInEditor (const juce::String& trackKey) const = 0;
    /** Whether this view's editor is the document's active one: only that one follows the
        host's selection. */
    virtual bool isActiveEditor() const = 0;

    /** This view's editing track changed: the other editors learn which track it takes, and the
        transport display follows the sequence (null when the key names none). */
    virtual void setEditedTrack (const juce::String& trackKey, RegionSequenceInterface* sequence) = 0;
    /** The musical context whose tempo map turns the host's loop points into seconds; null for
        none. Called on every change, so that nothing keeps a context the host destroyed. */
    virtual void setTransportMusicalContext (MusicalContextInterface*) = 0;
    /** Makes the track the one note audition plays. */
    virtual void setAuditionTrack (const juce::String& trackKey) = 0;
    /** The notes of the region named by the result key ("track|identity") were edited: the host
        is told that its note content changed. */
    virtual void notifyNoteContentChanged (const juce::String& resultKey) = 0;

    //==============================================================================
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void willBeginEditing() {}
        virtual void didEndEditing() {}
        virtual void didAddMusicalContextToDocument (MusicalContextInterface*) {}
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
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (DocumentViewInterface)
};
