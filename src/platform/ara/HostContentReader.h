#pragma once

#include "platform/ara/ARADocument.h"
#include "platform/ara/ARAMusicalContext.h"
#include "platform/ara/DocumentController.h"

namespace zantic::ara
{
/** Reads one type of a musical context's content from the host, for as long as it exists.

    Invalid (and empty) when the host offers no content access or not this content now.
    Message thread; record pointers stay valid until the next read.
*/
template <ARAContentType contentType>
class HostContentReader
{
public:
    using DataType = typename ContentTypeTraits<contentType>::DataType;

    explicit HostContentReader (const ARAMusicalContext* musicalContext)
    {
        if (musicalContext == nullptr || musicalContext->getDocument() == nullptr)
            return;

        if (auto* controller = musicalContext->getDocument()->getDocumentController())
            access = controller->getHostContentAccessController();

        if (access != nullptr && access->isMusicalContextContentAvailable (musicalContext->getHostRef(), contentType))
            reader = access->createMusicalContextContentReader (musicalContext->getHostRef(), contentType);
    }

    ~HostContentReader()
    {
        if (reader != nullptr)
            access->destroyContentReader (reader);
    }

    bool isValid() const noexcept              { return reader != nullptr; }
    explicit operator bool() const noexcept    { return isValid(); }

    ARAInt32 getEventCount() const
    {
        return reader != nullptr ? access->getContentReaderEventCount (reader) : 0;
    }

    /** Null for an index outside 0 .. getEventCount() - 1. */
    const DataType* getDataForEvent (ARAInt32 eventIndex) const
    {
        if (reader == nullptr || eventIndex < 0 || eventIndex >= getEventCount())
            return nullptr;

        return static_cast<const DataType*> (access->getContentReaderDataForEvent (reader, eventIndex));
    }

private:
    ARAContentAccessControllerInterface* access = nullptr;   // not owned
    ARAContentReaderHostRef reader = nullptr;

    JUCE_DECLARE_NON_COPYABLE (HostContentReader)
};
} // namespace zantic::ara
