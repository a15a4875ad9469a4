/*
 * Writes clues about the edited track into the editor-state tree and turns them back into a track
 * key on opening. chooseEditingTrack() tries the clues in order and overwrites its key as better
 * ones match, then checks the result against the visible tracks. The identity it loads is shared
 * state: while it stays pending, saveTrackKeys() leaves the stored one alone, and
 * takePendingTrack() can resolve it later. The loop readers are independent of this and fall back
 * to the host's selection.
 */
#include "editor/ZanticAraEditorState.h"

#include "editor/EditorRangeText.h"
#include "editor/ZanticEditorViewBase.h"
#include "model/DocumentViewInterface.h"
#include "model/PlaybackRegionInterface.h"
#include "model/RegionSequenceInterface.h"

const juce::Identifier ZanticAraEditorState::editingRegionID { "editingRegionID" };
const juce::Identifier ZanticAraEditorState::editingTrackIdentity { "editingTrackIdentity" };
const juce::Identifier ZanticAraEditorState::editingTrackDuplicate { "editingTrackDuplicate" };
const juce::Identifier ZanticAraEditorState::editingTrackExactDuplicate { "editingTrackExactDuplicate" };
const juce::Identifier ZanticAraEditorState::editingTrackLabel { "editingTrackLabel" };
const juce::Identifier ZanticAraEditorState::editingTrackOrder { "editingTrackOrder" };

namespace
{
// Bars separate the parts of layer keys, so a track key must not contain one.
juce::String withoutBars (const juce::String& key)
{
    return key.removeCharacters ("|");
}

RegionSequenceInterface* findByLabel (const std::vector<RegionSequenceInterface*>& sequences, const juce::String& label)
{
    // The exact pass runs over the whole list first, so that "bass" earlier in the list cannot win
    // over an exact "Bass" further down.
    for (auto* sequence : sequences)
        if (sequence->getTrackLabel() == label)
            return sequence;

    for (auto* sequence : sequences)
        if (sequence->getTrackLabel().equalsIgnoreCase (label))
            return sequence;

    return nullptr;
}
} // namespace

ZanticAraEditorState::ZanticAraEditorState (juce::ValueTree editorState, DocumentViewInterface& d)
    : tree (std::move (editorState)), document (d)
{
}

//==============================================================================
void ZanticAraEditorState::saveTrackKeys (RegionSequenceInterface* sequence)
{
    juce::String regionId;

    // Stays empty for no sequence or one without regions; chooseEditingTrack() relies on that to
    // fall back to order and name.
    if (sequence != nullptr)
        if (const auto regions = sequence->getPlaybackRegions(); ! regions.empty())
            regionId = document.makeClipKey (*regions.front());

    tree.setProperty (editingRegionID, regionId, nullptr);

    if (pendingTrackIdentity.isEmpty())
        tree.setProperty (editingTrackIdentity, sequence != nullptr ? document.getTrackIdentity (*sequence) : juce::String(), nullptr);

    // Counted over every track, hidden ones too: a hidden namesake still makes the name ambiguous.
    const auto name = sequence != nullptr ? sequence->getDisplayName() : juce::String();
    auto sameIgnoringCase = 0, sameExactly = 0;

    // The sequence counts itself, hence the tests for more than one. With tracks "Bass", "bass"
    // and "Drums", saving "Bass" counts 2 ignoring case and 1 exactly, so only the first flag is
    // set.
    for (auto* other : document.getRegionSequences())
    {
        const auto otherName = other->getDisplayName();
        sameIgnoringCase += otherName.equalsIgnoreCase (name) ? 1 : 0;
        sameExactly += otherName == name ? 1 : 0;
    }

    tree.setProperty (editingTrackDuplicate, sameIgnoringCase > 1, nullptr);
    tree.setProperty (editingTrackExactDuplicate, sameExactly > 1, nullptr);
    tree.setProperty (editingTrackLabel, name, nullptr);
    tree.setProperty (editingTrackOrder, sequence != nullptr ? sequence->getOrderIndex() : -1, nullptr);
}

//==============================================================================
juce::String ZanticAraEditorState::chooseEditingTrack (const std::vector<RegionSequenceInterface*>& visible)
{
    auto key = withoutBars (tree.getProperty (ZanticEditorViewBase::editingTrackKey, {}).toString());
    pendingTrackIdentity = tree.getProperty (editingTrackIdentity, {}).toString();
    const auto regionId = tree.getProperty (editingRegionID, {}).toString();
    auto foundByIdentity = false;

    // When this finds nothing, the identity stays pending while the weaker clues below pick a
    // track for now.
    if (auto* byIdentity = document.findRegionSequenceByTrackIdentity (pendingTrackIdentity))
    {
        key = byIdentity->getTrackLabel();
        pendingTrackIdentity.clear();
        foundByIdentity = true;
    }
    else if (auto* region = resolveSavedRegion (key))
    {
        // A region without a sequence leaves the saved key in place.
        if (auto* sequence = region->getRegionSequence())
            key = sequence->getTrackLabel();
    }

    // Used only for a track saved without a region. Order and name must both match, because either
    // alone may now belong to another track.
    if (! foundByIdentity && regionId.isEmpty() && tree.hasProperty (editingTrackOrder))
    {
        const int order = tree.getProperty (editingTrackOrder);
        const auto name = tree.getProperty (editingTrackLabel, {}).toString();

        for (auto* sequence : visible)
        {
            if (sequence->getOrderIndex() == order && sequence->getDisplayName() == name)
            {
                key = sequence->getTrackLabel();
                break;
            }
        }
    }

    auto* byLabel = findByLabel (visible, key);
    // Takes over the found track's own spelling. A key that matches no visible track becomes
    // empty, which opens the fallbacks below.
    key = byLabel != nullptr ? byLabel->getTrackLabel() : juce::String();

    if (key.isEmpty())
    {
        const auto selection = document.getSelection();

        if (! selection.regionSequences.empty())
        {
            const auto label = selection.regionSequences.front()->getTrackLabel();

            // A track another editor already shows is skipped, so two editors do not open on the
            // same one.
            if (! document.isTrackOpenInEditor (label))
                key = label;
        }
    }

    if (key.isEmpty())
        key = document.chooseFirstFreeTrack();

    return key;
}

PlaybackRegionInterface* ZanticAraEditorState::resolveSavedRegion (const juce::String& savedKey) const
{
    const auto regionId = tree.getProperty (editingRegionID, {}).toString();

    if (regionId.isEmpty())
        return nullptr;

    // A tree without a saved label uses the caller's key instead.
    const auto label = tree.getProperty (editingTrackLabel, savedKey).toString();
    const bool duplicate = tree.getProperty (editingTrackDuplicate, false);
    // When the exact flag is missing, a duplicate counts as an exact one, which skips the name
    // check below.
    const bool exactDuplicate = duplicate && (bool) tree.getProperty (editingTrackExactDuplicate, true);

    if (duplicate && ! exactDuplicate)
    {
        // Names differing only in case can be told apart by spelling. For a saved "Bass", a region
        // found on "bass" is rejected here and the search is repeated below with the duplicate
        // flag set.
        auto* region = document.findPlaybackRegionForClipKey (regionId, label, false);
        auto* sequence = region != nullptr ? region->getRegionSequence() : nullptr;

        if (sequence != nullptr && sequence->getDisplayName() == label)
            return region;
    }

    return document.findPlaybackRegionForClipKey (regionId, label, duplicate);
}

RegionSequenceInterface* ZanticAraEditorState::takePendingTrack()
{
    auto* sequence = document.findRegionSequenceByTrackIdentity (pendingTrackIdentity);

    // Cleared only on success, so a failed call can be repeated after the next document change.
    if (sequence != nullptr)
        pendingTrackIdentity.clear();

    return sequence;
}

//==============================================================================
bool ZanticAraEditorState::readLooping() const
{
    return tree.getProperty (ZanticEditorViewBase::isLoopKey, false);
}

juce::Range<float> ZanticAraEditorState::readLoopRange() const
{
    const auto saved = EditorRangeText::readFloat (tree.getProperty (ZanticEditorViewBase::loopRangeKey, {}));

    // A saved loop of zero length counts as no loop, wherever it lies.
    if (saved.getLength() != 0.0f)
        return saved;

    if (const auto selected = document.getSelection().timeRange)
    {
        const auto start = (float) selected->getStart();
        return { start, juce::jmax ((float) selected->getEnd(), start) };
    }

    return { 0.0f, 4.0f };
}
