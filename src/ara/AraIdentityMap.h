#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace juce { class ARAPlaybackRegion; }

/** The identities of the document's playback regions: the region key under which the note
    model keeps a region's results, and the text the host's project stores them under.

    A region's base identity is its audio modification's persistent id, "~" and its start in
    playback time with two decimals ("M~12.50"); its identity is the base, optionally followed
    by a clip suffix ("~zantic-clip:r:7" makes two regions of one track distinct). Lists keep
    recording order; the counter of unique identities is shared and never goes back.

    Owned by the ARA document controller. Message thread only.
*/
class AraIdentityMap
{
public:
    using Region = juce::ARAPlaybackRegion*;

    AraIdentityMap() = default;

    //==============================================================================
    /** Empty when the region has none. */
    std::string identityOf (const juce::ARAPlaybackRegion*) const;
    std::string baseOf (const juce::ARAPlaybackRegion*) const;

    static std::string makeBaseIdentity (const juce::ARAPlaybackRegion*, double timeSeconds);

    /** Forgets the region's previous entry, then records both. */
    void record (Region, const std::string& identity, const std::string& base);
    /** False when the region had no identity. */
    bool forget (Region);
    /** A new identity base + "~zantic-clip:r:" + n that no region holds; the region must have a
        recorded base. */
    std::string makeUniqueIdentity (Region);
    /** Base from the new time, with the old identity's well-formed clip suffix kept. */
    std::string rebaseIdentity (Region, double newTimeSeconds);

    std::vector<Region> objectsWithIdentity (const std::string& identity) const;
    /** The regions whose base is the text without its clip suffix. */
    std::vector<Region> objectsWithBase (const std::string& text) const;

    /** The candidate holding the identity whose track key equals trackKey exactly, else the first
        one equal ignoring case, else (allowSingle) the only candidate; null otherwise. */
    Region resolveRegion (const std::string& identity, const juce::String& trackKey, bool allowSingle) const;

    uint64_t getCounter() const noexcept   { return counter; }

private:
    uint64_t counter = 1;
    std::map<Region, std::string> identities, bases;
    std::map<std::string, std::vector<Region>> byIdentity, byBase;

    static void removeFromList (std::map<std::string, std::vector<Region>>&, const std::string& key, Region);

    JUCE_DECLARE_NON_COPYABLE (AraIdentityMap)
};

//==============================================================================
/** The clip-suffix grammar: "~zantic-clip:" followed by "r:" n, index ":" count, or "u:"
    index ":" count (digits: one or more of 0 to 9). */
namespace AraClipSuffix
{
inline constexpr const char* marker = "~zantic-clip:";

/** The text before a well-formed suffix; the whole text when it has none or a malformed one. */
std::string stripClipSuffix (const std::string& text);

/** For a positional suffix ("u:" or not) with index below count: true and the values. False
    for an "r:" suffix, a malformed one, or none. */
bool parseClipSuffix (const std::string& key, int64_t& index, int64_t& count, bool& isU);
} // namespace AraClipSuffix
