/*
 * Keeps tempo, bar and key data in memory per musical context and serves it through ARA content
 * readers. The setters fill one record per context; the availability check combines that record
 * with the switches, and both the grade and the making of a reader rest on it. A reader points at
 * the live record, not a copy, so data set later shows through readers already open.
 */
#include "support/ara/SimulatedContentAccess.h"

#include <algorithm>

namespace zantic::ara::testing
{
SimulatedContentAccess::SimulatedContentAccess() = default;
SimulatedContentAccess::~SimulatedContentAccess() = default;

void SimulatedContentAccess::setTempoEntries (ARA::ARAMusicalContextHostRef ref, std::vector<ARA::ARAContentTempoEntry> entries)
{
    // Indexing creates the record on first use, and that alone makes the context known: after this
    // call bar signatures count as available too, with 0 events until some are set.
    contents[ref].tempoEntries = std::move (entries);
}

void SimulatedContentAccess::setBarSignatures (ARA::ARAMusicalContextHostRef ref, std::vector<ARA::ARAContentBarSignature> signatures)
{
    contents[ref].barSignatures = std::move (signatures);
}

void SimulatedContentAccess::setKeySignatures (ARA::ARAMusicalContextHostRef ref, std::vector<KeySignature> keys)
{
    auto& content = contents[ref];
    content.keyNames.clear();
    // Without the reserved room a growing vector would move its strings, and a short string may
    // keep its characters inside itself, so name pointers taken in earlier rounds would dangle.
    content.keyNames.reserve (keys.size());   // the records point into these strings

    std::vector<ARA::ARAContentKeySignature> records;

    for (const auto& key : keys)
    {
        ARA::ARAContentKeySignature record;
        record.root = key.root;
        record.position = key.position;

        for (size_t i = 0; i < 12; ++i)
            record.intervals[i] = key.intervals[i] ? ARA::kARAKeySignatureIntervalUsed : ARA::kARAKeySignatureIntervalUnused;

        content.keyNames.push_back (key.name);
        // The pointer comes from the stored copy, since the argument is gone once the call
        // returns.
        record.name = key.name.empty() ? nullptr : content.keyNames.back().c_str();
        records.push_back (record);
    }

    // An empty list still gives the optional a value: keys are then available with 0 events,
    // unlike keys never set.
    content.keySignatures = std::move (records);
}

void SimulatedContentAccess::setContentAvailable (ARA::ARAContentType type, bool available)
{
    // Holds for all contexts, but only for new readers: one already open goes on serving its
    // events.
    typeAvailable[type] = available;
}

int SimulatedContentAccess::getNumOpenReaders (ARA::ARAMusicalContextHostRef ref) const
{
    return (int) std::count_if (openReaders.begin(), openReaders.end(), [ref] (const auto& r) { return r->context == ref; });
}

bool SimulatedContentAccess::isMusicalContextContentAvailable (ARA::ARAMusicalContextHostRef ref, ARA::ARAContentType type) noexcept
{
    const auto it = contents.find (ref);

    if (! contentAvailable || it == contents.end())
        return false;

    if (const auto t = typeAvailable.find (type); t != typeAvailable.end() && ! t->second)
        return false;

    switch (type)
    {
        case ARA::kARAContentTypeTempoEntries:
        case ARA::kARAContentTypeBarSignatures:  return true;
        case ARA::kARAContentTypeKeySignatures:  return it->second.keySignatures.has_value();
        case ARA::kARAContentTypeNotes:
        default:                            return false;
    }
}

ARA::ARAContentGrade SimulatedContentAccess::getMusicalContextContentGrade (ARA::ARAMusicalContextHostRef ref, ARA::ARAContentType type) noexcept
{
    return isMusicalContextContentAvailable (ref, type) ? ARA::kARAContentGradeAdjusted : ARA::kARAContentGradeInitial;
}

ARA::ARAContentReaderHostRef SimulatedContentAccess::createMusicalContextContentReader (ARA::ARAMusicalContextHostRef ref, ARA::ARAContentType type,
                                                                                       const ARA::ARAContentTimeRange*) noexcept
{
    if (! isMusicalContextContentAvailable (ref, type))
        return nullptr;

    // The check above found the record, so indexing inserts nothing. Map nodes keep their address
    // and no record is erased, so the pointer stays valid; the unique_ptr likewise keeps the
    // reader's address, which is its reference, when the list grows.
    openReaders.push_back (std::make_unique<Reader> (Reader { ref, &contents[ref], type }));
    ++readersMade;
    return reinterpret_cast<ARA::ARAContentReaderHostRef> (openReaders.back().get());
}

SimulatedContentAccess::Reader* SimulatedContentAccess::findReader (ARA::ARAContentReaderHostRef ref) const
{
    // Compares addresses without dereferencing the reference passed in, so one that is not open
    // yields null.
    for (const auto& r : openReaders)
        if (reinterpret_cast<ARA::ARAContentReaderHostRef> (r.get()) == ref)
            return r.get();

    return nullptr;
}

ARA::ARAInt32 SimulatedContentAccess::getContentReaderEventCount (ARA::ARAContentReaderHostRef ref) noexcept
{
    const auto* reader = findReader (ref);

    if (reader == nullptr)
        return 0;

    switch (reader->type)
    {
        case ARA::kARAContentTypeTempoEntries:   return (ARA::ARAInt32) reader->content->tempoEntries.size();
        case ARA::kARAContentTypeBarSignatures:  return (ARA::ARAInt32) reader->content->barSignatures.size();
        // The optional has a value here: a reader of this type is made only once keys are set, and
        // no setter empties it again.
        case ARA::kARAContentTypeKeySignatures:  return (ARA::ARAInt32) reader->content->keySignatures->size();
        case ARA::kARAContentTypeNotes:
        default:                            return 0;
    }
}

const void* SimulatedContentAccess::getContentReaderDataForEvent (ARA::ARAContentReaderHostRef ref, ARA::ARAInt32 index) noexcept
{
    const auto* reader = findReader (ref);

    // With 3 events, indices 0 to 2 pass and 3 gives null. The pointer returned lies inside the
    // stored vector, so it lasts at most until that list is set again.
    if (reader == nullptr || index < 0 || index >= getContentReaderEventCount (ref))
        return nullptr;

    switch (reader->type)
    {
        case ARA::kARAContentTypeTempoEntries:   return &reader->content->tempoEntries[(size_t) index];
        case ARA::kARAContentTypeBarSignatures:  return &reader->content->barSignatures[(size_t) index];
        case ARA::kARAContentTypeKeySignatures:  return &(*reader->content->keySignatures)[(size_t) index];
        case ARA::kARAContentTypeNotes:
        default:                            return nullptr;
    }
}

void SimulatedContentAccess::destroyContentReader (ARA::ARAContentReaderHostRef ref) noexcept
{
    openReaders.erase (std::remove_if (openReaders.begin(), openReaders.end(), [ref] (const auto& r) { return reinterpret_cast<ARA::ARAContentReaderHostRef> (r.get()) == ref; }),
                       openReaders.end());
}
} // namespace zantic::ara::testing
