/*
 * Builds the question asked before a track's notes are regenerated and hands it to the message
 * box. The suffix function supplies the end of the title, and the caller passes that to the
 * function showing the box. The answer arrives later through onResult.
 */
#include "noteeditor/RegenerateNotesConfirmation.h"

#include "model/Identifiers.h"
#include "model/PitchModel.h"

juce::ScopedMessageBox ShowRegenerateNotesConfirmation (juce::Component* associatedComponent, const juce::String& titleSuffix,
                                                          std::function<void (int)> onResult)
{
    return zantic::showMessageBox (
        juce::MessageBoxIconType::QuestionIcon,
        TRANS ("Are you sure you want to generate new Notes for") + titleSuffix,
        TRANS ("Clicking YES will lose any edits you have made and replace all notes with re-analyzed values."),
        { TRANS ("Yes"), TRANS ("No") }, associatedComponent, std::move (onResult));
}

juce::String RegenerateNotesQuestionSuffix (const PitchModel& model, const juce::String& trackKey, bool isAra)
{
    // Each suffix brings its own leading space or colon, because the title is joined without a
    // separator.
    if (! isAra)
        return " this track?";

    const auto group = model.FindGroup (trackKey);
    auto name = group >= 0 ? model.GetGroupString (group, IDs::StemDisplayName) : juce::String();

    // An unknown group and a group without a display name both fall back to the key.
    if (name.isEmpty())
        name = trackKey;

    return ":\n    '" + name + "' ? ";
}
