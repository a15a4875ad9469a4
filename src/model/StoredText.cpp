#include "model/StoredText.h"

#include <limits>

namespace StoredText
{
bool isValidUtf8 (const void* data, size_t numBytes)
{
    // No stored string comes near this; isValidString counts in int.
    if (numBytes > (size_t) std::numeric_limits<int>::max())
        return false;

    return juce::CharPointer_UTF8::isValidString (static_cast<const char*> (data), (int) numBytes);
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
} // namespace StoredText
