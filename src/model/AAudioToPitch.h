#pragma once

#include "model/Block2d.h"
#include "model/NoteEventList.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

class APitchActivationsToNotes;

/** The geometry of a pitched analysis (sample rate, hop, frequency bins), as the note model keeps
    it for the note editor, which also asks it for a note decoder. Immutable; any thread.

    OutputResults, nested here, is the record one analysis job produces.
*/
class AAudioToPitch
{
public:
    virtual ~AAudioToPitch();

    virtual int getSize() const = 0;
    virtual double getSampleRate() const = 0;
    virtual int getNumBins (int binsPerSemitone) const = 0;
    virtual int getNumSemitones() const = 0;
    virtual int getHopSamples() const = 0;
    virtual double getMinFrequency() const = 0;
    /** Hz of bin k at the given number of bins per semitone. */
    virtual double getBinFrequency (int binsPerSemitone, int bin) const = 0;
    virtual double getFrameSeconds() const = 0;
    /** Whether pictures of this analysis are laid out transposed. */
    virtual bool isTransposed() const = 0;
    virtual std::shared_ptr<APitchActivationsToNotes> makeDecoder() const = 0;
    virtual bool getSecondFlag() const = 0;

    //==============================================================================
    /** Everything one analysis job produced, plus where the region it belongs to lies.

        Made with std::make_shared and shared from then on. Filled by one worker thread, then
        changed only on the message thread; the note lists carry their own locks. Copying copies
        the note lists and blocks as shared pointers.
    */
    struct OutputResults
    {
        /** Activation blocks by name: "onset" and "velocity" for drums (nine rows, one column per
            hop), "note" for other results. A missing name means no such activations. */
        std::map<std::string, std::shared_ptr<Block2d>> activations;
        std::shared_ptr<NoteEventList> notes;
        /** Notes held back below the onset threshold; may be null. */
        std::shared_ptr<NoteEventList> hiddenNotes;
        /** 0 to 1: the sensitivity of drum results, the probability threshold of others. */
        float sensitivity = 0.1f;
        /** flagA is cleared by a re-decode; neither is used by drum analysis. */
        bool flagA = false, flagB = false;
        bool isDrums = false;
        /** Decoding mode; 1 has the hi-hat pass on. */
        int32_t mode = 1;
        /** Per-class thresholds in drum-class order; meaningful only when thresholdsSet. */
        std::array<float, 9> thresholds {};
        bool thresholdsSet = false;
        /** Seconds of analysed audio before padding (samples at 44.1 kHz / 44100). */
        double duration = 0.0;
        /** Seconds: the region's range on the song's time line. */
        double songStart = 0.0, songEnd = 0.0;
        /** Seconds: the part of its audio source that the region plays. */
        double sourceStart = 0.0, sourceEnd = 0.0;
        /** Carried and stored unchanged; never computed here, so 0 in our own results. */
        float reservedValueA = 0.0f;
        int32_t reservedValueB = 0;
        /** ARGB of the region's notes; -1 (opaque white) means none was given. */
        int32_t noteColour = -1;

        /** What a stored copy of another result keeps of how that result was analysed. */
        void copyAnalysisSettingsFrom (const OutputResults& other)
        {
            sensitivity = other.sensitivity;
            thresholds = other.thresholds;
            thresholdsSet = other.thresholdsSet;
            isDrums = other.isDrums;
            duration = other.duration;
            reservedValueA = other.reservedValueA;
            reservedValueB = other.reservedValueB;
        }
    };
};
