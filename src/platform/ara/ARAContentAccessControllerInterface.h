#pragma once

#include "platform/ara/ARATypes.h"

namespace zantic::ara
{
/** The host's side of reading its musical content (tempo map, bar signatures and so on).

    A reader is created for one musical context and one content type, read by index and
    destroyed again; the pointer of a record stays valid until the next call on the reader.
    Message thread.
*/
class ARAContentAccessControllerInterface
{
public:
    virtual ~ARAContentAccessControllerInterface() = default;

    virtual bool isMusicalContextContentAvailable (ARAMusicalContextHostRef, ARAContentType) = 0;
    /** Null when the host cannot give that content now. */
    virtual ARAContentReaderHostRef createMusicalContextContentReader (ARAMusicalContextHostRef, ARAContentType) = 0;
    virtual ARAInt32 getContentReaderEventCount (ARAContentReaderHostRef) = 0;
    virtual const void* getContentReaderDataForEvent (ARAContentReaderHostRef, ARAInt32 eventIndex) = 0;
    virtual void destroyContentReader (ARAContentReaderHostRef) = 0;
};
} // namespace zantic::ara
