#pragma once

#include "platform/MessageBox.h"

class PitchModel;

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Asks whether the notes of a track may be replaced by new ones, losing the user's edits:
    "Are you sure you want to generate new Notes for" followed by titleSuffix, buttons "Yes" (1)
    and "No" (0). onResult gets the answer unless the returned holder is reset or destroyed
    first. Message thread only. */
juce::ScopedMessageBox ShowRegenerateNotesConfirmation (juce::Component* associatedComponent, const juce::String& titleSuffix,
                                                          std::function<void (int)> onResult);

/** The end of the question's title, naming the track as its header shows it: the host's track
    name with ARA; captured tracks have only an internal key, so they are "this track". */
juce::String RegenerateNotesQuestionSuffix (const PitchModel&, const juce::String& trackKey, bool isAra);
