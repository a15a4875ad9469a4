#pragma once

#include "model/PitchModel.h"
#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** The notes of one playback region's results as the host reads them: ARA note records, copied
    once when the host asks and never changed afterwards (the host reads again after a
    notification).

    Results are kept in audio-source time, but a host places note content, and gives its range,
    in playback time: each record starts at the note's start moved by the region's (song start -
    source start). Only notes that overlap the region's time on the song are given. Message
    thread.
*/
class ZanticAraNoteContentReader  : public ARA::PlugIn::ContentReader
{
public:
    /** The range, when given, is in playback seconds; a note counts when it overlaps it (touching
        at either end does not). */
    ZanticAraNoteContentReader (PitchModel::ResultsPtr results, const ARA::ARAContentTimeRange* range);

    ARA::ARAInt32 getEventCount() noexcept override;
    /** The empty record (invalid pitch, all zero) for an index outside the list. */
    const void* getDataForEvent (ARA::ARAInt32 eventIndex) noexcept override;

    /** Hz of a MIDI note, A4 = 440. */
    static double frequencyOf (int midiNote) noexcept;

private:
    std::vector<ARA::ARAContentNote> records;
    const ARA::ARAContentNote emptyRecord { 0.0f, ARA::kARAInvalidPitchNumber, 0.0f, 0.0, 0.0, 0.0, 0.0 };

    JUCE_DECLARE_NON_COPYABLE (ZanticAraNoteContentReader)
};
