#include "ara/ZanticAraNoteContentReader.h"

#include <cmath>

ZanticAraNoteContentReader::ZanticAraNoteContentReader (PitchModel::ResultsPtr results, const ARA::ARAContentTimeRange* range)
{
    if (results == nullptr || results->notes == nullptr)
        return;

    auto& list = *results->notes;
    const auto toPlaybackTime = results->songStart - results->sourceStart;
    const auto playsPartOfSource = results->songEnd > results->songStart;

    const NoteEventList::ScopedLock lock (list);
    records.reserve (list.notes.size());

    for (const auto& note : list.notes)
    {
        const auto start = (double) note->startTime + toPlaybackTime;
        const auto length = (double) (note->endTime - note->startTime);

        // Results cover the whole source; a region plays only its part of it, and a note
        // counts as the editor shows it: when it overlaps the region.
        if (playsPartOfSource && ! (start + length > results->songStart && start < results->songEnd))
            continue;

        // Strict on both sides, so that a note touching the range is left out; a NaN range
        // leaves out everything.
        if (range != nullptr && ! (start + length > range->start && range->start + range->duration > start))
            continue;

        ARA::ARAContentNote record {};
        record.frequency = (float) frequencyOf (note->note);
        record.pitchNumber = note->note;
        record.volume = note->velocity;
        record.startPosition = start;
        record.attackDuration = 0.0;
        record.noteDuration = length;
        record.signalDuration = length;
        records.push_back (record);
    }
}

double ZanticAraNoteContentReader::frequencyOf (int midiNote) noexcept
{
    return 440.0 * std::pow (2.0, (midiNote - 69) / 12.0);
}

ARA::ARAInt32 ZanticAraNoteContentReader::getEventCount() noexcept
{
    return (ARA::ARAInt32) records.size();
}

const void* ZanticAraNoteContentReader::getDataForEvent (ARA::ARAInt32 eventIndex) noexcept
{
    if (eventIndex < 0 || (size_t) eventIndex >= records.size())
        return &emptyRecord;

    return &records[(size_t) eventIndex];
}
