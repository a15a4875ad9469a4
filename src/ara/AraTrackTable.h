#pragma once

#include <juce_core/juce_core.h>

namespace juce { class ARARegionSequence; }

/** The names of the host's tracks (region sequences) in the note model.

    A track's key is its display name (the host name without "|", or a fallback "no name",
    "no name 2", ... for a track without a usable name), made unique among the document's
    tracks by " [ARA " + its 32-digit identity + "]" on a clash ignoring case. A sequence keeps
    its key while its display name stays the same, even when another track takes the same name
    later. All accept any region sequence, null included; message thread.
*/

/** True when the host name is absent, or empty once every "|" is removed; false for null. */
bool araRegionSequenceIsUnnamed (const juce::ARARegionSequence*);

/** "no name", or "no name " + 2, 3, ... the first one no other sequence of the document holds;
    given on first need and kept for the life of the sequence. */
juce::String araRegionSequenceFallbackName (juce::ARARegionSequence*);

/** The host name without "|", or the fallback name. Never empty. */
juce::String araRegionSequenceName (juce::ARARegionSequence*);

/** The key the sequence would have under that host name (null for none); stores nothing. */
juce::String makeAraTrackLabel (juce::ARARegionSequence*, const char* hostNameUtf8);

/** The key under the current host name; remembers it (and the display name it came from) when
    it changed. */
juce::String getAraTrackLabel (juce::ARARegionSequence*);
