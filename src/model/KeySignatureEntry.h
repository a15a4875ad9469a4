#pragma once

#include <cstdint>
#include <string>

/** One key signature of the song timeline. */
struct KeySignatureEntry
{
    double position = 0.0;     // start of the key, seconds of song time
    std::string root = "C";    // tonic as text ("C", "Bb"); a trailing "m" marks a minor key
    std::string name = "C Ionion";
    int32_t usesFlats = 0;     // 1 when root is a flat key (see IsFlatKeyName)

    bool operator== (const KeySignatureEntry& other) const
    {
        return position == other.position && root == other.root && name == other.name && usesFlats == other.usesFlats;
    }

    bool operator!= (const KeySignatureEntry& other) const { return ! operator== (other); }
};
