#pragma once

#include "noteeditor/NoteEditorHeaderLink.h"
#include "noteeditor/NoteRow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <vector>

namespace zantic::test
{
/** Every call a workspace makes on its note row, in order, as text ("SetTrack kit",
    "OnPlayheadMoved 1.5", "AttachScrollbars set", "SetHeader header", "header SetTrack kit"). */
struct NoteRowCalls
{
    std::vector<juce::String> calls;
    int wheelEvents = 0;
    int magnifyEvents = 0;
    bool hasLayers = false, hasNoteLayers = false, hasNoteSelection = false;
    juce::String activeNoteLayerKey;
    /** The command ids the row claims ("PerformCommand 0x302205" when one runs). */
    std::vector<juce::CommandID> claimedCommands;
    /** What GetFullViewNoteRange answers (set by SetFullViewNoteRange while it holds a value). */
    std::optional<juce::Range<double>> fullViewNoteRange;

    int count (const juce::String& prefix) const;
    void clear()   { calls.clear(); wheelEvents = magnifyEvents = 0; }
};

/** A note row of empty components that records into calls (which must outlive it). */
NoteRowFactory makeRecordingNoteRow (NoteRowCalls& calls);
} // namespace zantic::test
