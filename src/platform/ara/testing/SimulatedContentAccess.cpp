/*
 * Setters store musical content per context, and readers hand it back through ARA's reader calls.
 * A reader holds a pointer to its context's stored content, not a copy, so content set while a
 * reader is open shows up in that reader. The reader's own address serves as its host reference,
 * and later calls look it up among the open readers. A caller asks for a reader, takes the event
 * count, fetches events by index and then destroys the reader.
 */
#include "platform/ara/testing/SimulatedContentAccess.h"

#include <algorithm>

namespace zantic::ara::testing
{
SimulatedContentAccess::SimulatedContentAccess() = default;
SimulatedContentAccess::~SimulatedContentAccess() = default;

void SimulatedContentAccess::setTempoEntries (ARAMusicalContextHostRef ref, std::vector<ARAContentTempoEntry> entries)
{
    // Indexing creates the entry, so setting any content is what makes a context known. Map
    // entries keep their address as others are added, which open readers depend on.
    contents[ref].tempoEntries = std::move (entries);
}

void SimulatedContentAccess::setBarSignatures (ARAMusicalContextHostRef ref, std::vector<ARAContentBarSignature> signatures)
{
    contents[ref].barSignatures = std::move (signatures);
}

void SimulatedContentAccess::setKeySignatures (ARAMusicalContextHostRef ref, std::vector<KeySignature> keys)
{
    auto& content = contents[ref];
    // Clearing frees the strings the previous records name, so those records must not be read
    // until they are replaced at the end.
    content.keyNames.clear();
    // Without the reserve, a growing vector would move its strings, and short names held inside
    // the string object would leave dangling pointers.
    content.keyNames.reserve (keys.size());   // the records point into these strings

    std::vector<ARAContentKeySignature> records;

    for (const auto& key : keys)
    {
        ARAContentKeySignature record;
        record.root = key.root;
        record.position = key.position;

        for (size_t i = 0; i < 12; ++i)
            record.intervals[i] = key.intervals[i] ? kARAKeySignatureIntervalUsed : kARAKeySignatureIntervalUnused;

        content.keyNames.push_back (key.name);
        // Points at the stored copy, because keys is gone once this returns.
        record.name = key.name.empty() ? nullptr : content.keyNames.back().c_str();
        records.push_back (record);
    }

    // An empty list still fills the optional: keys then count as available, with 0 events.
    content.keySignatures = std::move (records);
}

void SimulatedContentAccess::setContentAvailable (ARAContentType type, bool available)
{
    typeAvailable[type] = available;
}

int SimulatedContentAccess::getNumOpenReaders (ARAMusicalContextHostRef ref) const
{
    return (int) std::count_if (openReaders.begin(), openReaders.end(), [ref] (const auto& r) { return r->context == ref; });
}

bool SimulatedContentAccess::isMusicalContextContentAvailable (ARAMusicalContextHostRef ref, ARAContentType type)
{
    // Uses find, since indexing would make an unknown context known just by asking.
    const auto it = contents.find (ref);

    if (! contentAvailable || it == contents.end())
        return false;

    // A type without an entry counts as available; only an explicit false blocks it.
    if (const auto t = typeAvailable.find (type); t != typeAvailable.end() && ! t->second)
        return false;

    switch (type)
    {
        case kARAContentTypeTempoEntries:
        case kARAContentTypeBarSignatures:  return true;
        case kARAContentTypeKeySignatures:  return it->second.keySignatures.has_value();
        case kARAContentTypeNotes:
        default:                            return false;
    }
}

ARAContentReaderHostRef SimulatedContentAccess::createMusicalContextContentReader (ARAMusicalContextHostRef ref, ARAContentType type)
{
    if (! isMusicalContextContentAvailable (ref, type))
        return nullptr;

    // Each reader is allocated separately, so its address stays the same when the vector grows or
    // other readers are erased.
    openReaders.push_back (std::make_unique<Reader> (Reader { ref, &contents[ref], type }));
    ++readersMade;
    return openReaders.back().get();
}

SimulatedContentAccess::Reader* SimulatedContentAccess::findReader (ARAContentReaderHostRef ref) const
{
    // Compares addresses without dereferencing ref, so null or an unknown reference simply finds
    // nothing.
    for (const auto& r : openReaders)
        if (r.get() == ref)
            return r.get();

    return nullptr;
}

ARAInt32 SimulatedContentAccess::getContentReaderEventCount (ARAContentReaderHostRef ref)
{
    const auto* reader = findReader (ref);

    if (reader == nullptr)
        return 0;

    switch (reader->type)
    {
        case kARAContentTypeTempoEntries:   return (ARAInt32) reader->content->tempoEntries.size();
        case kARAContentTypeBarSignatures:  return (ARAInt32) reader->content->barSignatures.size();
        // Dereferencing is sound because a key reader is made only once the optional is filled,
        // and no setter empties it again.
        case kARAContentTypeKeySignatures:  return (ARAInt32) reader->content->keySignatures->size();
        case kARAContentTypeNotes:
        default:                            return 0;
    }
}

const void* SimulatedContentAccess::getContentReaderDataForEvent (ARAContentReaderHostRef ref, ARAInt32 index)
{
    const auto* reader = findReader (ref);

    // With 3 events, indices 0 to 2 pass; an unknown reader returns null before its type is read.
    if (reader == nullptr || index < 0 || index >= getContentReaderEventCount (ref))
        return nullptr;

    switch (reader->type)
    {
        // The pointer leads into the stored vector and lasts only until that content is set again.
        case kARAContentTypeTempoEntries:   return &reader->content->tempoEntries[(size_t) index];
        case kARAContentTypeBarSignatures:  return &reader->content->barSignatures[(size_t) index];
        case kARAContentTypeKeySignatures:  return &(*reader->content->keySignatures)[(size_t) index];
        case kARAContentTypeNotes:
        default:                            return nullptr;
    }
}

void SimulatedContentAccess::destroyContentReader (ARAContentReaderHostRef ref)
{
    // An unknown reference erases nothing, and the count of readers made stays as it is.
    openReaders.erase (std::remove_if (openReaders.begin(), openReaders.end(), [ref] (const auto& r) { return r.get() == ref; }),
                       openReaders.end());
}
} // namespace zantic::ara::testing
