#pragma once

#include "platform/ara/ARAArchivingControllerInterface.h"

#include <juce_core/juce_core.h>

namespace zantic::ara
{
/** The archive the host hands a store, written as a JUCE stream. A write the host refuses
    returns false and marks the stream as failed for good. Lives for one store, on the message
    thread.
*/
class ARAOutputStream  : public juce::OutputStream
{
public:
    ARAOutputStream (ARAArchivingControllerInterface& host, ARAArchiveWriterHostRef writer);

    /** True once the host refused a write. */
    bool failed() const noexcept   { return failure; }

    juce::int64 getPosition() override   { return position; }
    bool setPosition (juce::int64 newPosition) override;
    void flush() override {}
    bool write (const void* dataToWrite, size_t numberOfBytes) override;

private:
    ARAArchivingControllerInterface& host;
    ARAArchiveWriterHostRef writer;
    juce::int64 position = 0;
    bool failure = false;

    JUCE_DECLARE_NON_COPYABLE (ARAOutputStream)
};
} // namespace zantic::ara
