#pragma once

#include "platform/ara/ARAArchivingControllerInterface.h"

#include <juce_core/juce_core.h>

namespace zantic::ara
{
/** The archive the host hands a restore, read as a JUCE stream. Its length is the host's archive
    size; reads never ask the host for bytes beyond it. A read the host refuses delivers nothing
    and marks the stream as failed for good. Lives for one restore, on the message thread.
*/
class ARAInputStream  : public juce::InputStream
{
public:
    ARAInputStream (ARAArchivingControllerInterface& host, ARAArchiveReaderHostRef reader);

    /** True once the host refused a read. */
    bool failed() const noexcept   { return failure; }

    juce::int64 getTotalLength() override   { return size; }
    bool isExhausted() override             { return position >= size; }
    juce::int64 getPosition() override      { return position; }
    /** Clamped to the archive. */
    bool setPosition (juce::int64 newPosition) override;
    int read (void* destBuffer, int maxBytesToRead) override;

private:
    ARAArchivingControllerInterface& host;
    ARAArchiveReaderHostRef reader;
    juce::int64 size;
    juce::int64 position = 0;
    bool failure = false;

    JUCE_DECLARE_NON_COPYABLE (ARAInputStream)
};
} // namespace zantic::ara
