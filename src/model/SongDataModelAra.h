#pragma once

#include "model/MusicalContextInterface.h"
#include "model/SongDataModel.h"

/** The song model of ARA mode: follows one host musical context at a time.

    Bars, grids and key positions come from the host's tempo entries, bar signatures and key
    signatures, read for each operation; snapping uses a tempo map of its own that counts beats
    from the first tempo entry. Owned by the document controller. Message thread only.
*/
class SongDataModelAra  : public SongDataModel,
                          private MusicalContextInterface::Listener
{
public:
    SongDataModelAra();
    ~SongDataModelAra() override;

    /** Chooses the context to follow; null follows none. Not owned: the context tells us
        before it goes away. */
    void selectMusicalContext (MusicalContextInterface* newContext);

    //==============================================================================
    float GetBeatLengthAt (double seconds, int type) override;
    std::pair<double, double> GetBarRange (double startSeconds, double endSeconds) override;
    void GetGridLines (double startSeconds, double endSeconds, bool barsOnly, bool expandToBars,
                       std::vector<GridLine>& linesToFill) override;

    /** Never null: with an empty key list (a host that offers keys but has none) this is the
        initial C entry. */
    const KeySignatureEntry* GetKeySignatureAt (double seconds) override;
    MusicalContextInterface* GetMusicalContext() const override;

    juce::Result WriteMidiWithMeta (const juce::File& file, juce::MidiMessageSequence& notes,
                                    double startSeconds, double endSeconds,
                                    const MidiExportOptions& options) override;

    /** Quarter position of a time over the host's tempo entries; 0 without a context. */
    double SecondsToBeats (double seconds) override;
    /** Time of a quarter position over the host's tempo entries; 0 without a context. */
    double BeatsToSeconds (double beats) override;

private:
    MusicalContextInterface* context = nullptr;   // not owned
    const KeySignatureEntry initialKey;

    void rebuildKeySignatures();
    juce::Result writeMidi (const juce::File&, juce::MidiMessageSequence&, double startSeconds,
                            double endSeconds, const MidiExportOptions&);

    void doUpdateMusicalContextContent (MusicalContextInterface*, int scopeFlags) override;
    void willDestroyMusicalContext (MusicalContextInterface*) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongDataModelAra)
};
