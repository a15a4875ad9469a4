#pragma once

#include "model/AAudioToPitch.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <utility>
#include <vector>

class NonAraGlobalState;
class PitchModel;
class ZanticNonAraPlaybackRenderer;

/** The part of the plug-in state that only a host without ARA needs, written after the tree's
    text: the song model and every track with its captured clips, their analysis results and
    the track's settings.

        int32 version (8), "SongModel", the song model block, the current track key; when that
        key is not empty: int32 clip count, then per clip its key (track "|" file) and results
        block, then the track's 13 group settings. Then (version 8) int32 count of the further
        tracks, each: key, clip count and clips as above, bool "has a group" and, when it has,
        its 13 settings and bool "notes edited".

    Up to the further tracks the layout is that of version 7, which held the current track
    alone. The reader takes every earlier version; it stops at the first part that is not whole
    (a stream that ends early, a song model block that does not read, a count that does not fit)
    and keeps what it applied before. A clip whose name is not a plain file name is refused.
    Strings are UTF-8 with a zero byte. Message thread.
*/
namespace NonAraSongState
{
static constexpr int32_t currentVersion = 8;
/** The first version that stores the tracks besides the current one. */
static constexpr int32_t tracksVersion = 8;

/** False when a write fails; only a failed results block is logged. */
bool writeNonAraSongState (NonAraGlobalState& state, juce::OutputStream& out, const juce::String& currentTrack);

/** False when the stream is not a song state or ends before its parts are whole. Never throws. */
bool readNonAraSongState (NonAraGlobalState& state, juce::InputStream& in, ZanticNonAraPlaybackRenderer* renderer);

/** True when readNonAraSongState would replace the document with the stream's: its song model
    block reads. Reads nothing for good: the stream is left where it was. */
bool replacesDocument (juce::InputStream& in);

/** A track as stored, for tools that read a saved state without a document. */
struct StoredTrack
{
    juce::String key;
    /** Clip key (track "|" file) and results, in stored order. */
    std::vector<std::pair<juce::String, std::shared_ptr<AAudioToPitch::OutputResults>>> clips;
};

/** Reads a song state's tracks, the current one first, without applying anything; false when a
    part is not whole (the tracks read whole before it are kept). */
bool readStoredTracks (juce::InputStream& in, juce::String& currentTrack, std::vector<StoredTrack>& tracks);

/** The 13 settings of the track's group; false and nothing written when there is no group. */
bool writePitchGroupSettings (PitchModel& model, juce::OutputStream& out, const juce::String& trackKey);

/** Reads all 13 settings before it applies any; false and nothing applied when the track has no
    group or the values are not whole and finite. */
bool readPitchGroupSettings (PitchModel& model, juce::InputStream& in, const juce::String& trackKey);
} // namespace NonAraSongState
