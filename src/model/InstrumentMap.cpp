/*
 * Stores and looks up instrument profiles under lower-cased keys, so an entry added through the
 * inherited map functions needs a lower-case key to be found here.
 */
#include "model/InstrumentMap.h"

#include <cctype>

std::string InstrumentMap::toLowerAscii (std::string name)
{
    // Bytes outside A to Z stay as they are, whatever the locale.
    for (auto& c : name)
        if (c >= 'A' && c <= 'Z')
            c = (char) (c - 'A' + 'a');

    return name;
}

InstrumentSettings* InstrumentMap::Find (const std::string& name)
{
    const auto it = find (toLowerAscii (name));
    return it != end() ? &it->second : nullptr;
}

const InstrumentSettings* InstrumentMap::Find (const std::string& name) const
{
    const auto it = find (toLowerAscii (name));
    return it != end() ? &it->second : nullptr;
}

void InstrumentMap::Set (const std::string& name, const InstrumentSettings& settings)
{
    if (auto* existing = Find (name))
        *existing = settings;
    else
        (*this)[toLowerAscii (name)] = settings;
}
