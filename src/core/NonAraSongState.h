#pragma once

#include <juce_core/juce_core.h>

class NonAraGlobalState;
class PitchModel;
class ZanticNonAraPlaybackRenderer;

/** The part of the plug-in state that only a host without ARA needs, written after the tree's
    text: the song model, the current track, its captured clips with their analysis results and
    the track's settings.

        int32 version (7), "SongModel", the song model block, the current track key; when that
        key is not empty: int32 clip count, then per clip its key (track "|" file) and results
        block; then the track's 13 group settings when the track has a group.

    The reader takes every earlier version; it stops at the first part that is not whole (a
    stream that ends early, a song model block that does not read, a count that does not fit)
    and keeps what it applied before. Strings are UTF-8 with a zero byte. Message thread.
*/
namespace NonAraSongState
{
static constexpr int32_t currentVersion = 7;

/** False when a write fails; only a failed results block is logged. */
bool writeNonAraSongState (NonAraGlobalState& state, juce::OutputStream& out, const juce::String& currentTrack);

/** False when the stream is not a song state or ends before its parts are whole. Never throws. */
bool readNonAraSongState (NonAraGlobalState& state, juce::InputStream& in, ZanticNonAraPlaybackRenderer* renderer);

/** The 13 settings of the track's group; false and nothing written when there is no group. */
bool writePitchGroupSettings (PitchModel& model, juce::OutputStream& out, const juce::String& trackKey);

/** Reads all 13 settings before it applies any; false and nothing applied when the track has no
    group or the values are not whole and finite. */
bool readPitchGroupSettings (PitchModel& model, juce::InputStream& in, const juce::String& trackKey);
} // namespace NonAraSongState
