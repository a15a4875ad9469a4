#pragma once

#include "model/GridLine.h"
#include "model/KeySignatureEntry.h"
#include "model/MidiExportOptions.h"
#include "model/SnappingInterface.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class AraTempoMap;
class MusicalContextInterface;

/** The song timeline: conversion between seconds of song time and beats (a beat is always a
    quarter note), the snapping grid, bars and beats, key signatures and MIDI export.

    The ARA model follows a host musical context, the non-ARA model the play-head positions of
    captures. Owned by the document state; views and tools hold plain pointers to it.
    Message thread only; listeners are called synchronously.
*/
class SongDataModel  : public SnappingInterface
{
public:
    SongDataModel();
    ~SongDataModel() override;

    //==============================================================================
    int GetSnapType() const override;
    int ResolveSnapType (int type) const override;
    float SnapTime (double seconds, int type, double context) override;
    void SetSnapType (int type) override;
    int GetSnapSubdivisions (int beatsPerBar, int type) const override;

    /** Length in seconds of one grid cell of the given type in the bar at that time. */
    virtual float GetBeatLengthAt (double seconds, int type);
    virtual double CustomSnap (double seconds, double context);
    virtual bool IsSnapEnabled() const;
    virtual void SetSnapEnabled (bool shouldSnap);
    virtual float GetDefaultTempo() const;

    /** The range widened to whole bars, in seconds; unchanged when nothing is known about bars. */
    virtual std::pair<double, double> GetBarRange (double startSeconds, double endSeconds) = 0;
    virtual void GetGridLines (double startSeconds, double endSeconds, bool barsOnly, bool expandToBars,
                               std::vector<GridLine>& linesToFill) = 0;
    virtual const KeySignatureEntry* GetKeySignatureAt (double seconds) = 0;

    /** The selected host context, or null (always null without ARA). Not owned. */
    virtual MusicalContextInterface* GetMusicalContext() const;

    /** Writes the notes (timestamps in seconds of song time, turned into ticks in place) as a
        Standard MIDI File of type 1 with a tempo and metre track. The file is replaced only once
        the whole new file was written; on failure any earlier file stays as it was.
    */
    virtual juce::Result WriteMidiWithMeta (const juce::File& file, juce::MidiMessageSequence& notes,
                                            double startSeconds, double endSeconds,
                                            const MidiExportOptions& options) = 0;

    virtual double SecondsToBeats (double seconds) = 0;
    virtual double BeatsToSeconds (double beats) = 0;

    //==============================================================================
    /** Applies a grid choice of the snap selector and tells the listeners. */
    void SetSnapSettings (std::optional<double> gridLengthBeats, bool adaptive, juce::String label);

    static int GetSnapTypeForGrid (std::optional<double> gridLengthBeats, bool adaptive);
    static std::optional<double> GetGridLengthInBeats (int type);

    std::optional<double> GetGridLengthBeats() const    { return gridLengthBeats; }
    const juce::String& GetSnapLabel() const            { return snapLabel; }
    bool IsAdaptiveSnap() const                         { return adaptiveSnap; }
    const std::vector<KeySignatureEntry>& GetKeySignatures() const { return keySignatures; }

    /** The conversions that snapping uses; the ARA model points them at its own tempo map. */
    std::function<double (double)> secondsToBeats;
    std::function<double (double)> beatsToSeconds;

    //==============================================================================
    /** Called on the message thread. Listeners must remove themselves before they go. */
    struct Listener
    {
        virtual ~Listener() = default;
        /** Tempo map, bars or key signatures were replaced. */
        virtual void songChanged() {}
        virtual void snapSettingsChanged() {}
        /** The key-signature list was rebuilt. */
        virtual void barMapChanged() {}
    };

    void addListener (Listener* l)      { listeners.add (l); }
    void removeListener (Listener* l)   { listeners.remove (l); }

protected:
    std::vector<KeySignatureEntry> keySignatures { KeySignatureEntry() };
    std::unique_ptr<AraTempoMap> tempoMap;

    juce::ListenerList<Listener> listeners;

private:
    bool snapEnabled = true;
    int snapType = 8;
    juce::String snapLabel;
    std::optional<double> gridLengthBeats;
    bool adaptiveSnap = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongDataModel)
};
