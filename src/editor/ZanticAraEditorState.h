#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

class DocumentViewInterface;
class PlaybackRegionInterface;
class RegionSequenceInterface;

/** What the ARA editor view keeps in its editor-state tree beyond the keys every view writes,
    and how it finds its editing track again when a project opens.

    Host track names are not unique, the host may rename or reorder tracks, and the identities
    the plug-in gives tracks and regions are only there once the document has been restored. So
    a track is stored by several clues and found again by the first that still holds: its
    identity, its first region's clip key, its order and name, its label, the host's selection,
    or else the first track no other editor shows.

    An identity that finds no track yet stays pending: it is kept unchanged in the tree, so that
    it survives saves until the host's document has the track or the user picks another one.

    Owned by the ARA editor view; the document outlives it. Message thread only.
*/
class ZanticAraEditorState
{
public:
    ZanticAraEditorState (juce::ValueTree editorState, DocumentViewInterface& document);

    //==============================================================================
    /** Writes "editingRegionID", "editingTrackIdentity" (only while no identity is pending),
        "editingTrackDuplicate", "editingTrackExactDuplicate", "editingTrackLabel" and
        "editingTrackOrder" for the sequence (null when the view edits none). */
    void saveTrackKeys (RegionSequenceInterface* editingSequence);

    //==============================================================================
    /** Loads the pending identity and returns the key of the track to edit; empty when no track
        is left. visible: the sequences the host shows, in document order. */
    juce::String chooseEditingTrack (const std::vector<RegionSequenceInterface*>& visible);

    /** The playback region saved as "editingRegionID", or null. When the saved name was shared
        only ignoring case, a region found without the position rule counts only on a track of
        exactly that name. */
    PlaybackRegionInterface* resolveSavedRegion (const juce::String& savedKey) const;

    const juce::String& getPendingTrackIdentity() const noexcept   { return pendingTrackIdentity; }
    void clearPendingTrackIdentity()                               { pendingTrackIdentity.clear(); }
    /** The sequence of the pending identity once the document has it; the identity is no longer
        pending then. Null while it finds none. */
    RegionSequenceInterface* takePendingTrack();

    //==============================================================================
    bool readLooping() const;
    /** A missing or empty loop becomes the host's selected time range, else 0 to 4 s. */
    juce::Range<float> readLoopRange() const;

    juce::ValueTree& getTree() noexcept   { return tree; }

    static const juce::Identifier editingRegionID, editingTrackIdentity, editingTrackDuplicate, editingTrackExactDuplicate,
                                  editingTrackLabel, editingTrackOrder;

private:
    juce::ValueTree tree;
    DocumentViewInterface& document;
    juce::String pendingTrackIdentity;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZanticAraEditorState)
};
