#pragma once

#include "model/PitchModel.h"
#include "platform/ara/ContentReader.h"

#include <vector>

/** The notes of one playback region's results as the host reads them: ARA note records, copied
    once when the host asks and never changed afterwards (the host reads again after a
    notification).

    Results are kept in audio-source time, but a host places note content, and gives its range,
    in playback time: each record starts at the note's start moved by the region's (song start -
    source start). Only notes that overlap the region's time on the song are given. Message
    thread.
*/
class ZanticAraNoteContentReader  : public zantic::ara::ContentReader
{
public:
    /** The range, when given, is in playback seconds; a note counts when it overlaps it (touching
        at either end does not). */
    ZanticAraNoteContentReader (PitchModel::ResultsPtr results, const zantic::ara::ARAContentTimeRange* range);

    zantic::ara::ARAInt32 getEventCount() override;
    /** The empty record (invalid pitch, all zero) for an index outside the list. */
    const void* getDataForEvent (zantic::ara::ARAInt32 eventIndex) override;

    /** Hz of a MIDI note, A4 = 440. */
    static double frequencyOf (int midiNote) noexcept;

private:
    std::vector<zantic::ara::ARAContentNote> records;
    const zantic::ara::ARAContentNote emptyRecord {};

    JUCE_DECLARE_NON_COPYABLE (ZanticAraNoteContentReader)
};
