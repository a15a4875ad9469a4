#pragma once

#include "model/AAudioToPitch.h"

/** The note model's analysis geometry: 88 semitones from 27.5 Hz (MIDI 21 to 108) at 16 kHz
    with a 384-sample hop. Immutable; any thread. */
class ZanticDrumsDisplayGeometry  : public AAudioToPitch
{
public:
    int getSize() const override                  { return 768; }
    double getSampleRate() const override         { return 16000.0; }
    int getNumBins (int binsPerSemitone) const override   { return 88 * binsPerSemitone; }
    int getNumSemitones() const override          { return 88; }
    int getHopSamples() const override            { return 384; }
    double getMinFrequency() const override       { return 27.5; }
    double getBinFrequency (int binsPerSemitone, int bin) const override;
    double getFrameSeconds() const override       { return 0.024; }
    bool isTransposed() const override            { return false; }
    /** A new pitched-note decoder for this geometry. */
    std::shared_ptr<APitchActivationsToNotes> makeDecoder() const override;
    bool getSecondFlag() const override           { return false; }
};
