/*
 * Checks bytes for strict UTF-8 and turns them into a juce::String only after they pass. The check
 * goes from character to character, looking up for each lead byte how long its sequence is and
 * what may follow it. Reading from a stream gathers single bytes up to a zero byte and then checks
 * them; converting a memory block checks it first and then cuts it at the zero byte.
 */
#include "model/StoredText.h"

#include <algorithm>
#include <limits>

namespace StoredText
{
namespace
{
    // Length of the sequence a lead byte starts and the range its second byte must fall in:
    // the narrowed ranges refuse overlong forms, surrogates and anything past U+10FFFF.
    struct Lead { int length; uint8_t secondMin, secondMax; };

    Lead describeLead (uint8_t b) noexcept
    {
        if (b < 0x80)  return { 1, 0, 0 };
        if (b < 0xc2)  return { 0, 0, 0 };          // continuation, or overlong two-byte
        if (b < 0xe0)  return { 2, 0x80, 0xbf };
        if (b == 0xe0) return { 3, 0xa0, 0xbf };    // no overlong three-byte
        if (b == 0xed) return { 3, 0x80, 0x9f };    // no surrogates
        if (b < 0xf0)  return { 3, 0x80, 0xbf };
        if (b == 0xf0) return { 4, 0x90, 0xbf };    // no overlong four-byte
        if (b < 0xf4)  return { 4, 0x80, 0xbf };
        if (b == 0xf4) return { 4, 0x80, 0x8f };    // nothing past U+10FFFF
        return { 0, 0, 0 };
    }
} // namespace

bool isValidUtf8 (const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const uint8_t*> (data);

    for (size_t i = 0; i < numBytes;)
    {
        const auto b = bytes[i];

        if (b == 0)
            return true;

        const auto lead = describeLead (b);

        if (lead.length == 0)
            return false;

        if (lead.length == 1)
        {
            ++i;
            continue;
        }

        // Comes before any look at the bytes that follow: with E2 82 at the end of the block, 2
        // bytes are left of the 3 that E2 asks for, so the text is refused and nothing past
        // numBytes is read.
        if (numBytes - i < (size_t) lead.length)
            return false;

        if (bytes[i + 1] < lead.secondMin || bytes[i + 1] > lead.secondMax)
            return false;

        for (int k = 2; k < lead.length; ++k)
            if ((bytes[i + (size_t) k] & 0xc0) != 0x80)
                return false;

        i += (size_t) lead.length;
    }

    return true;
}

bool read (juce::InputStream& in, juce::String& result)
{
    juce::MemoryOutputStream bytes;
    bool terminated = false;

    for (;;)
    {
        char c = 0;

        if (in.read (&c, 1) != 1)
            break;

        if (c == 0)
        {
            terminated = true;
            break;
        }

        bytes.writeByte (c);
    }

    if (! isValidUtf8 (bytes.getData(), bytes.getDataSize()))
    {
        result = {};
        return false;
    }

    result = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getDataSize());
    return terminated;
}

std::optional<juce::String> toString (const void* data, size_t numBytes)
{
    if (! isValidUtf8 (data, numBytes))
        return std::nullopt;

    const auto* text = static_cast<const char*> (data);
    const auto length = std::find (text, text + numBytes, '\0') - text;

    // fromUTF8 takes its length as an int, so a longer text gives nothing instead of a length that
    // wraps.
    if (length > std::numeric_limits<int>::max())
        return std::nullopt;

    return juce::String::fromUTF8 (text, (int) length);
}
} // namespace StoredText
