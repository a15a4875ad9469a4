#pragma once

#include <juce_core/juce_core.h>

/** Stream helpers of the ARA document archive. */
namespace ZanticAraPersistIO
{
/** The results block of one region, read straight from the archive stream: position, length and
    exhaustion are the archive's, and any read that delivers fewer bytes than asked (a cut or a
    failed archive) is remembered, so a block that ends early is never taken for a whole one.
    It does not limit how far the block reads. Lives for one block; message thread.
*/
class ClipInput  : public juce::InputStream
{
public:
    explicit ClipInput (juce::InputStream& archive) noexcept  : archive (archive) {}

    bool sawShortRead() const noexcept   { return shortRead; }

    juce::int64 getTotalLength() override                  { return archive.getTotalLength(); }
    bool isExhausted() override                            { return archive.isExhausted(); }
    juce::int64 getPosition() override                     { return archive.getPosition(); }
    bool setPosition (juce::int64 newPosition) override    { return archive.setPosition (newPosition); }
    int read (void* destBuffer, int maxBytesToRead) override;

private:
    juce::InputStream& archive;   // not owned
    bool shortRead = false;

    JUCE_DECLARE_NON_COPYABLE (ClipInput)
};
} // namespace ZanticAraPersistIO
