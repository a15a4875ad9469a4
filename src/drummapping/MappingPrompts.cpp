/*
 * Supplies the default question box and file chooser behind MappingPrompts, both of which return
 * at once and answer later through a callback.
 */
#include "drummapping/MappingPrompts.h"

namespace DrumMidi
{
juce::ScopedMessageBox MappingPrompts::askWithMessageBox (const juce::String& title, const juce::String& message,
                                                            const juce::StringArray& buttons, juce::Component* associated,
                                                            std::function<void (int)> onResult)
{
    // The returned holder owns the box, so the caller must keep it until onResult has run.
    return zantic::showMessageBox (juce::MessageBoxIconType::QuestionIcon, title, message, buttons,
                                                      associated, std::move (onResult));
}

std::unique_ptr<juce::FileChooser> MappingPrompts::chooseWithFileChooser (const juce::String& title, const juce::File& startFolder,
                                                                          const juce::String& patterns, juce::Component* parent,
                                                                          std::function<void (const juce::File&)> onChosen)
{
    // The two flags ask for the system's dialog and for packages to be treated as files.
    auto chooser = std::make_unique<juce::FileChooser> (title, startFolder, patterns, true, false, parent);

    // JUCE drops the callback when the chooser is deleted first.
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [onChosen = std::move (onChosen)] (const juce::FileChooser& fc) { onChosen (fc.getResult()); });
    // Ownership goes to the caller, who has to hold the chooser until onChosen has been called.
    return chooser;
}
} // namespace DrumMidi
