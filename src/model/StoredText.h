#pragma once

#include <juce_core/juce_core.h>

/** Text read from a stored stream (a project, a results block, a song model) becomes a
    juce::String only once its bytes are known to be UTF-8: JUCE trusts the encoding, and a
    character cut off by the end of the text makes its string functions read and write past it.
    Any thread.
*/
namespace StoredText
{
/** True when the bytes, up to the first zero byte or numBytes, are valid UTF-8. */
bool isValidUtf8 (const void* data, size_t numBytes);

/** Reads a string up to and including its zero byte. False when the stream ends before the zero
    byte (result then holds the valid text that came before the end) or when the bytes are not
    UTF-8 (result is then empty). */
bool read (juce::InputStream& in, juce::String& result);
} // namespace StoredText
