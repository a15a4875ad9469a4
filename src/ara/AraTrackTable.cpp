/*
 * Turns host track names into keys that are unique within a document. A host name loses its bars,
 * gives way to a numbered fallback if nothing is left, and gains the sequence's identity when
 * another sequence holds the same key. Clashes are checked against stored labels, so a sequence
 * holds its key against others only once getAraTrackLabel has stored it.
 */
#include "ara/AraTrackTable.h"
#include "ara/ZanticAraRegionSequence.h"

#include "model/PitchModel.h"
#include <juce_audio_processors/juce_audio_processors.h>

#include <set>

namespace
{
// Null for a null sequence as well as for one of another class, so callers need a single check.
ZanticAraRegionSequence* asZantic (juce::ARARegionSequence* sequence)
{
    return dynamic_cast<ZanticAraRegionSequence*> (sequence);
}

juce::String withoutBars (const char* hostNameUtf8)
{
    return hostNameUtf8 != nullptr ? RemoveBarsFromKey (juce::String::fromUTF8 (hostNameUtf8)) : juce::String();
}

/** Whether another sequence of the document already holds the key, ignoring case. */
bool keyTakenByOther (juce::ARARegionSequence* self, const juce::String& key)
{
    if (self->getDocument() == nullptr)
        return false;

    for (auto* other : self->getDocument()->getRegionSequences())
        if (other != self)
            if (auto* z = asZantic (other); z != nullptr && z->trackLabel.equalsIgnoreCase (key))
                return true;

    return false;
}
} // namespace

bool araRegionSequenceIsUnnamed (const juce::ARARegionSequence* sequence)
{
    return sequence != nullptr && withoutBars (static_cast<ARA::ARAUtf8String> (sequence->getName())).isEmpty();
}

juce::String araRegionSequenceFallbackName (juce::ARARegionSequence* sequence)
{
    auto* own = asZantic (sequence);

    if (own == nullptr)
        return "no name";

    if (own->fallbackName.isNotEmpty())
        return own->fallbackName;

    std::set<juce::String> taken;

    if (auto* document = sequence->getDocument())
        for (auto* other : document->getRegionSequences())
            if (auto* z = asZantic (other))
                taken.insert (z->fallbackName);

    juce::String candidate ("no name");

    // With "no name" and "no name 2" taken, n = 2 fails and n = 3 gives "no name 3". A gap in the
    // numbers is filled first.
    for (int n = 2; taken.count (candidate) > 0; ++n)
        candidate = "no name " + juce::String (n);

    own->fallbackName = candidate;
    return candidate;
}

juce::String araRegionSequenceName (juce::ARARegionSequence* sequence)
{
    const auto name = sequence != nullptr ? withoutBars (static_cast<ARA::ARAUtf8String> (sequence->getName())) : juce::String();
    return name.isNotEmpty() ? name : araRegionSequenceFallbackName (sequence);
}

juce::String makeAraTrackLabel (juce::ARARegionSequence* sequence, const char* hostNameUtf8)
{
    auto display = withoutBars (hostNameUtf8);

    if (display.isEmpty())
        display = araRegionSequenceFallbackName (sequence);

    auto* own = asZantic (sequence);

    if (own == nullptr)
        return display;

    // Without this return, a track keyed "Bass [ARA ...]" would fall back to plain "Bass" as soon
    // as the other "Bass" had gone.
    if (own->trackLabel.isNotEmpty() && own->trackLabelBase == display)
        return own->trackLabel;

    if (! keyTakenByOther (sequence, display))
        return display;

    const auto candidate = display + " [ARA " + own->trackIdentity + "]";

    if (! keyTakenByOther (sequence, candidate))
        return candidate;

    // The number follows the bracket directly, as in "Bass [ARA ...]2". The loop ends because a
    // document holds finitely many labels.
    for (int n = 2;; ++n)
        if (const auto numbered = candidate + juce::String (n); ! keyTakenByOther (sequence, numbered))
            return numbered;
}

juce::String getAraTrackLabel (juce::ARARegionSequence* sequence)
{
    if (sequence == nullptr)
        return araRegionSequenceFallbackName (sequence);

    const auto key = makeAraTrackLabel (sequence, static_cast<ARA::ARAUtf8String> (sequence->getName()));

    if (auto* own = asZantic (sequence); own != nullptr && key != own->trackLabel)
    {
        own->trackLabel = key;
        // This is the same display name makeAraTrackLabel derives from the current host name, so
        // its comparison with trackLabelBase succeeds on the next call.
        own->trackLabelBase = araRegionSequenceName (sequence);
    }

    return key;
}
