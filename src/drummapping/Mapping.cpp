/*
 * Validates mapping records, makes and recognises user ids, and converts text between UTF-8
 * std::string and juce::String.
 */
#include "drummapping/Mapping.h"

namespace DrumMidi
{
const std::array<const char*, numDrumClasses>& DrumClassKeys()
{
    static const std::array<const char*, numDrumClasses> keys {
        "kick", "snare", "closed_hi_hat", "open_hi_hat", "low_tom", "mid_tom", "high_tom", "crash", "ride"
    };
    return keys;
}

juce::Result ValidateMapping (const Mapping& mapping)
{
    // Trimmed before the test, so a name of spaces alone fails too.
    if (toJuceString (mapping.name).trim().isEmpty())
        return juce::Result::fail ("A mapping name is required.");

    if (mapping.revision < 1)
        return juce::Result::fail ("Mapping revision must be positive.");

    for (auto note : mapping.notes)
        if (note < 0 || note > 127)
            return juce::Result::fail ("MIDI notes must be integers from 0 to 127.");

    return juce::Result::ok();
}

bool IsUserMappingId (const std::string& id)
{
    static const std::string prefix ("user.");
    // The size test rejects the bare prefix: "user." has 5 bytes and fails, "user.a" has 6 and
    // passes.
    return id.size() > prefix.size() && id.compare (0, prefix.size(), prefix) == 0;
}

// The result satisfies IsUserMappingId: 5 prefix bytes and 32 digits, 37 in all.
std::string MakeUserMappingId()
{
    // juce::Uuid is random with the version-4 bits set; toString() writes its bytes in order.
    return "user." + toStdString (juce::Uuid().toString());
}

juce::String toJuceString (const std::string& text)
{
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

std::string toStdString (const juce::String& text)
{
    return text.toStdString();
}
} // namespace DrumMidi
