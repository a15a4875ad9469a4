/*
 * Maintains the two-way link between playback regions and their identity texts, and parses the
 * clip suffixes those texts may carry. Two maps lead from a region to its identity and base, two
 * more from each text to the regions that hold it. All four change together through record and
 * forget, which the methods that make or rebase identities use as well. Several regions may share
 * one text, so lookups return lists and resolveRegion picks by track.
 */
#include "ara/AraIdentityMap.h"
#include "ara/AraTrackTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <charconv>

namespace
{
bool isDigits (const std::string& s)
{
    return ! s.empty() && std::all_of (s.begin(), s.end(), [] (char c) { return c >= '0' && c <= '9'; });
}

// Splits what follows the first marker at its colons. "M~12.50~zantic-clip:u:2:5" gives position 7
// and the tokens "u", "2" and "5". A position of npos means there is no marker; otherwise there is
// at least one token, possibly empty.
std::vector<std::string> suffixTokens (const std::string& text, size_t& markerPosition)
{
    markerPosition = text.find (AraClipSuffix::marker);

    if (markerPosition == std::string::npos)
        return {};

    std::vector<std::string> tokens;
    const auto rest = text.substr (markerPosition + std::char_traits<char>::length (AraClipSuffix::marker));
    size_t start = 0;

    for (;;)
    {
        const auto colon = rest.find (':', start);
        tokens.push_back (rest.substr (start, colon == std::string::npos ? std::string::npos : colon - start));

        if (colon == std::string::npos)
            return tokens;

        start = colon + 1;
    }
}

bool isWellFormed (const std::vector<std::string>& t)
{
    if (t.size() == 3)
        return t[0] == "u" && isDigits (t[1]) && isDigits (t[2]);

    if (t.size() == 2)
        return isDigits (t[1]) && (t[0] == "r" || isDigits (t[0]));

    return false;
}

// Fails on overflow, which isDigits cannot notice, and on characters left over after the number.
bool toNumber (const std::string& digits, int64_t& value)
{
    const auto result = std::from_chars (digits.data(), digits.data() + digits.size(), value);
    return result.ec == std::errc() && result.ptr == digits.data() + digits.size();
}
} // namespace

//==============================================================================
std::string AraClipSuffix::stripClipSuffix (const std::string& text)
{
    size_t position = 0;
    const auto tokens = suffixTokens (text, position);
    // A text with two markers comes back whole: the colon of the second marker adds tokens, and
    // the count is then no longer two or three.
    return position != std::string::npos && isWellFormed (tokens) ? text.substr (0, position) : text;
}

bool AraClipSuffix::parseClipSuffix (const std::string& key, int64_t& index, int64_t& count, bool& isU)
{
    size_t position = 0;
    const auto tokens = suffixTokens (key, position);

    if (position == std::string::npos || ! isWellFormed (tokens) || tokens[0] == "r")
        return false;

    const auto u = tokens.size() == 3;
    int64_t i = 0, n = 0;

    // A number too large for 64 bits is no position of any list.
    if (! toNumber (tokens[u ? 1 : 0], i) || ! toNumber (tokens[u ? 2 : 1], n) || i >= n)
        return false;

    // Written only on success, so the caller's values stay untouched when the answer is false.
    index = i;
    count = n;
    isU = u;
    return true;
}

//==============================================================================
std::string AraIdentityMap::identityOf (const juce::ARAPlaybackRegion* region) const
{
    const auto it = identities.find (const_cast<Region> (region));
    return it != identities.end() ? it->second : std::string();
}

std::string AraIdentityMap::baseOf (const juce::ARAPlaybackRegion* region) const
{
    const auto it = bases.find (const_cast<Region> (region));
    return it != bases.end() ? it->second : std::string();
}

std::string AraIdentityMap::makeBaseIdentity (const juce::ARAPlaybackRegion* region, double timeSeconds)
{
    // Locale-free: a host that set a decimal comma must not change the keys of stored results.
    char text[64] {};
    // Two decimals mean that 12.499 and 12.501 both become "12.50", so regions of one modification
    // can share a base. to_chars writes no terminator, hence the string is built up to result.ptr.
    const auto result = std::to_chars (text, text + sizeof (text) - 1, timeSeconds, std::chars_format::fixed, 2);
    const auto* modification = region->getAudioModification();
    return std::string (modification != nullptr ? modification->getPersistentID().c_str() : "") + "~" + std::string (text, result.ptr);
}

void AraIdentityMap::removeFromList (std::map<std::string, std::vector<Region>>& lists, const std::string& key, Region region)
{
    const auto it = lists.find (key);

    if (it == lists.end())
        return;

    auto& list = it->second;
    list.erase (std::remove (list.begin(), list.end(), region), list.end());

    // Empty lists must go, because makeUniqueIdentity takes the mere presence of a key as a sign
    // that the identity is held.
    if (list.empty())
        lists.erase (it);
}

void AraIdentityMap::record (Region region, const std::string& identity, const std::string& base)
{
    // Without this the region would stay listed under its old texts. It also destroys the stored
    // strings, so identity and base must not refer to strings inside these maps.
    forget (region);
    identities[region] = identity;
    bases[region] = base;
    byIdentity[identity].push_back (region);
    byBase[base].push_back (region);
}

bool AraIdentityMap::forget (Region region)
{
    const auto identity = identities.find (region);

    if (identity == identities.end())
        return false;

    // Has to precede the erase, since the key passed here is the string stored in that entry.
    removeFromList (byIdentity, identity->second, region);
    identities.erase (identity);

    if (const auto base = bases.find (region); base != bases.end())
    {
        removeFromList (byBase, base->second, region);
        bases.erase (base);
    }

    return true;
}

std::string AraIdentityMap::makeUniqueIdentity (Region region)
{
    const auto base = baseOf (region);
    jassert (! base.empty());

    std::string candidate;

    do
    {
        // Base "M~12.50" with the counter at 7 gives "M~12.50~zantic-clip:r:7". The counter also
        // moves on when a candidate is taken, so the loop never tries the same one twice.
        candidate = base + AraClipSuffix::marker + "r:" + std::to_string (counter++);
    }
    while (byIdentity.count (candidate) > 0);

    record (region, candidate, base);
    return candidate;
}

std::string AraIdentityMap::rebaseIdentity (Region region, double newTimeSeconds)
{
    const auto base = makeBaseIdentity (region, newTimeSeconds);
    const auto old = identityOf (region);
    const auto stripped = AraClipSuffix::stripClipSuffix (old);
    // Moving "M~12.50~zantic-clip:r:7" to 14.0 cuts the first 7 characters and gives
    // "M~14.00~zantic-clip:r:7". With no old identity the result is the bare base.
    const auto identity = base + old.substr (stripped.size());
    record (region, identity, base);
    return identity;
}

std::vector<AraIdentityMap::Region> AraIdentityMap::objectsWithIdentity (const std::string& identity) const
{
    const auto it = byIdentity.find (identity);
    return it != byIdentity.end() ? it->second : std::vector<Region>();
}

std::vector<AraIdentityMap::Region> AraIdentityMap::objectsWithBase (const std::string& text) const
{
    const auto it = byBase.find (AraClipSuffix::stripClipSuffix (text));
    return it != byBase.end() ? it->second : std::vector<Region>();
}

AraIdentityMap::Region AraIdentityMap::resolveRegion (const std::string& identity, const juce::String& trackKey, bool allowSingle) const
{
    const auto candidates = objectsWithIdentity (identity);
    Region loose = nullptr;

    for (auto* region : candidates)
    {
        auto* sequence = region->getRegionSequence();

        if (sequence == nullptr)
            continue;

        const auto label = getAraTrackLabel (sequence);

        if (label == trackKey)
            return region;

        // Only remembered, not returned, because a later candidate may still match exactly: for
        // "Bass", a region on "Bass" wins over an earlier one on "bass".
        if (loose == nullptr && label.equalsIgnoreCase (trackKey))
            loose = region;
    }

    if (loose != nullptr)
        return loose;

    // The count includes candidates without a region sequence, which the loop skipped, so a single
    // one of those can be returned here.
    return allowSingle && candidates.size() == 1 ? candidates.front() : nullptr;
}
