#pragma once

#include "platform/ara/ARATypes.h"

namespace zantic::ara
{
/** Content the plug-in offers the host (notes of a playback region): a fixed list of records
    that the host reads by index and destroys when done. Made and read on the message thread.
*/
class ContentReader
{
public:
    virtual ~ContentReader() = default;

    virtual ARAInt32 getEventCount() = 0;
    /** The record of the event, valid until the reader is destroyed. */
    virtual const void* getDataForEvent (ARAInt32 eventIndex) = 0;
};
} // namespace zantic::ara
