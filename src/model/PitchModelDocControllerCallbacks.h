#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The work the note model asks of the document state that owns the analyses.

    Both document states implement it and hand themselves to the model once they are built; the
    model never owns it. Called on the message thread, never while the model holds its registry
    mutex, so an implementation may call straight back into the model.
*/
class PitchModelDocControllerCallbacks
{
public:
    virtual ~PitchModelDocControllerCallbacks() = default;

    virtual void analyseTrackNotes (juce::String trackKey) = 0;
    virtual void analyseRegionNotes (juce::String trackKey, juce::String regionKey) = 0;
    virtual void analyseTrackSpectrogram (juce::String trackKey) = 0;
    virtual void analyseRegionSpectrogram (juce::String trackKey, juce::String regionKey) = 0;

    /** The result keys (track key, "|", region key) of the track's regions, in the document's order. */
    virtual std::vector<juce::String> getRegionKeys (juce::String trackKey) = 0;

    virtual bool isAnalysing (juce::String key) = 0;

    /** True where a region placed later covers the track's earlier ones, as a take recorded
        over another does: the covered notes are then neither shown, played nor exported. */
    virtual bool laterRegionsCoverEarlier() const   { return false; }
};
