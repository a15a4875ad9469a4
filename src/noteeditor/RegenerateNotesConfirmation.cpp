#include "noteeditor/RegenerateNotesConfirmation.h"

juce::ScopedMessageBox ShowRegenerateNotesConfirmation (juce::Component* associatedComponent, const juce::String& titleSuffix,
                                                          std::function<void (int)> onResult)
{
    return zantic::showMessageBox (
        juce::MessageBoxIconType::QuestionIcon,
        TRANS ("Are you sure you want to generate new Notes for") + titleSuffix,
        TRANS ("Clicking YES will lose any edits you have made and replace all notes with re-analyzed values."),
        { TRANS ("Yes"), TRANS ("No") }, associatedComponent, std::move (onResult));
}
