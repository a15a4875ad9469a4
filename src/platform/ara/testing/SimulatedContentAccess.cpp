#include "platform/ara/testing/SimulatedContentAccess.h"

#include <algorithm>

namespace zantic::ara::testing
{
SimulatedContentAccess::SimulatedContentAccess() = default;
SimulatedContentAccess::~SimulatedContentAccess() = default;

void SimulatedContentAccess::setTempoEntries (ARAMusicalContextHostRef ref, std::vector<ARAContentTempoEntry> entries)
{
    contents[ref].tempoEntries = std::move (entries);
}

void SimulatedContentAccess::setBarSignatures (ARAMusicalContextHostRef ref, std::vector<ARAContentBarSignature> signatures)
{
    contents[ref].barSignatures = std::move (signatures);
}

bool SimulatedContentAccess::isMusicalContextContentAvailable (ARAMusicalContextHostRef ref, ARAContentType type)
{
    return contentAvailable && contents.count (ref) > 0
        && (type == kARAContentTypeTempoEntries || type == kARAContentTypeBarSignatures);
}

ARAContentReaderHostRef SimulatedContentAccess::createMusicalContextContentReader (ARAMusicalContextHostRef ref, ARAContentType type)
{
    if (! isMusicalContextContentAvailable (ref, type))
        return nullptr;

    openReaders.push_back (std::make_unique<Reader> (Reader { &contents[ref], type }));
    ++readersMade;
    return openReaders.back().get();
}

SimulatedContentAccess::Reader* SimulatedContentAccess::findReader (ARAContentReaderHostRef ref) const
{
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

    return (ARAInt32) (reader->type == kARAContentTypeTempoEntries ? reader->content->tempoEntries.size()
                                                                   : reader->content->barSignatures.size());
}

const void* SimulatedContentAccess::getContentReaderDataForEvent (ARAContentReaderHostRef ref, ARAInt32 index)
{
    const auto* reader = findReader (ref);

    if (reader == nullptr || index < 0 || index >= getContentReaderEventCount (ref))
        return nullptr;

    if (reader->type == kARAContentTypeTempoEntries)
        return &reader->content->tempoEntries[(size_t) index];

    return &reader->content->barSignatures[(size_t) index];
}

void SimulatedContentAccess::destroyContentReader (ARAContentReaderHostRef ref)
{
    openReaders.erase (std::remove_if (openReaders.begin(), openReaders.end(), [ref] (const auto& r) { return r.get() == ref; }),
                       openReaders.end());
}
} // namespace zantic::ara::testing
