#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** Text read from a stored stream (a project, a results block, a song model, an archive, a
    settings file) becomes a juce::String only once its bytes are known to be UTF-8: JUCE trusts
    the encoding, and a character cut off by the end of the text, or one whose continuation bytes
    are not continuation bytes, makes its string functions read and write past it.
    Any thread.
*/
namespace StoredText
{
/** True when the bytes, up to the first zero byte or numBytes, are strictly valid UTF-8: no
    stray continuation bytes, no cut-off sequences, no overlong forms (C0 80 is not a NUL), no
    surrogates and nothing past U+10FFFF. */
bool isValidUtf8 (const void* data, size_t numBytes);

/** Reads a string up to and including its zero byte. False when the stream ends before the zero
    byte (result then holds the valid text that came before the end) or when the bytes are not
    UTF-8 (result is then empty). */
bool read (juce::InputStream& in, juce::String& result);

/** The text up to the first zero byte or numBytes, or nothing when it is not valid UTF-8. */
std::optional<juce::String> toString (const void* data, size_t numBytes);
} // namespace StoredText
