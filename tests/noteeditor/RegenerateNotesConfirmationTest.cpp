/*
 * Checks the end of a confirmation question, which quotes the track's name from the model when
 * isAra is set and otherwise just says "this track".
 */
#include "model/Identifiers.h"
#include "model/PitchModel.h"
#include "noteeditor/RegenerateNotesConfirmation.h"

#include <gtest/gtest.h>

TEST (RegenerateNotesConfirmation, NamesTheTrackAsItsHeaderShowsIt)
{
    PitchModel model { juce::ValueTree (IDs::PitchViewer) };
    model.AddGroup ("75dec1a0", "Drum Bus", juce::Colours::red);

    struct Case { const char* what; const char* key; bool isAra; const char* expected; };
    // The first and last rows share a key, so only isAra changes their text.
    const Case cases[] {
        { "a host track by its name, not its key", "75dec1a0", true,  ":\n    'Drum Bus' ? " },
        { "a track the model lost keeps its key",  "gone",     true,  ":\n    'gone' ? " },
        { "a captured track has only a key",       "75dec1a0", false, " this track?" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (RegenerateNotesQuestionSuffix (model, c.key, c.isAra), c.expected);
    }
}
