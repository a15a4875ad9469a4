#pragma once

#include "model/PlayHeadSnapshot.h"
#include "model/SongDataModel.h"

/** A constant-tempo stretch derived from the capture log. */
struct CapturedTempoSegment
{
    double startSeconds = 0.0;
    double bpm = 120.0;
    double startBeats = 0.0;   // beats from the first segment
};

struct CapturedBarSignature
{
    double startSeconds = 0.0;
    int32_t numerator = 4;
    int32_t denominator = 4;
};

struct CapturedBar
{
    int32_t number = 1;        // from 1
    double startSeconds = 0.0;
    double endSeconds = 0.0;
    int32_t numerator = 4;
    int32_t denominator = 4;
    double bpm = 120.0;
};

/** The song model without ARA: tempo, metre and bars derived from the host play-head positions
    logged during captures, saved and restored with the plug-in state.

    Before the first capture it assumes 120 beats per minute from 0 s. Owned by the non-ARA
    document state. Message thread only: queries move the lookup caches.
*/
class SongModelNonAra  : public SongDataModel
{
public:
    SongModelNonAra();
    ~SongModelNonAra() override;

    //==============================================================================
    /** Merges a capture's log; the later of two snapshots less than 1e-6 s apart wins. */
    void AddPlayHeadSnapshots (const std::vector<PlayHeadSnapshot>& newSnapshots);

    double GetTempoAt (double seconds);
    CapturedBarSignature GetBarSignatureAt (double seconds);

    const std::vector<PlayHeadSnapshot>& GetSnapshots() const       { return snapshots; }
    const std::vector<CapturedTempoSegment>& GetTempoSegments() const { return tempoSegments; }
    const std::vector<CapturedBarSignature>& GetBarSignatures() const { return barSignatures; }
    const std::vector<CapturedBar>& GetBars() const                 { return bars; }
    const std::vector<KeySignatureEntry>& GetKeys() const           { return keys; }
    const KeySignatureEntry& GetCurrentKey() const                  { return currentKey; }
    int GetPpq() const                                              { return ppq; }

    //==============================================================================
    float GetBeatLengthAt (double seconds, int type) override;
    std::pair<double, double> GetBarRange (double startSeconds, double endSeconds) override;
    void GetGridLines (double startSeconds, double endSeconds, bool barsOnly, bool expandToBars,
                       std::vector<GridLine>& linesToFill) override;
    const KeySignatureEntry* GetKeySignatureAt (double seconds) override;

    /** Uses the model's own PPQ as division; the options are not used (no start-bar offset,
        no key signatures). */
    juce::Result WriteMidiWithMeta (const juce::File& file, juce::MidiMessageSequence& notes,
                                    double startSeconds, double endSeconds,
                                    const MidiExportOptions& options) override;

    double SecondsToBeats (double seconds) override;
    double BeatsToSeconds (double beats) override;

    //==============================================================================
    /** Writes the current format (version 2). Always true. */
    bool WriteToStream (juce::OutputStream&) const;

    /** Reads versions 1 and 2. Returns false and leaves the model unchanged for any other
        version, and for a block whose counts do not fit in the bytes that are left. */
    bool ReadFromStream (juce::InputStream&);

    /** Stored tempos are held to what hosts offer; snapshots whose time or bar start lies
        beyond maxSongSeconds are not used. */
    static constexpr double minTempo = 1.0, maxTempo = 1000.0;
    static constexpr double maxSongSeconds = 1.0e9;

    /** At most this many bars are built, however long the log. */
    static constexpr int maxBars = 1000000;

    /** GetGridLines gives at most this many lines: a stored log of absurd tempo and metre would
        otherwise ask for hundreds of millions in a few seconds of song. */
    static constexpr int maxGridLines = maxBars;

private:
    std::vector<PlayHeadSnapshot> snapshots;
    std::vector<CapturedTempoSegment> tempoSegments;
    int beatsCacheIndex = -1, tempoCacheIndex = -1;
    std::vector<CapturedBarSignature> barSignatures;
    int barSignatureCacheIndex = -1;
    std::vector<CapturedBar> bars;
    std::vector<KeySignatureEntry> keys;
    KeySignatureEntry currentKey;
    int ppq = 960;

    void rebuild();
    void buildTempoSegments();
    void buildBarSignatures();
    void buildBars();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongModelNonAra)
};
