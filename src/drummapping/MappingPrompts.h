#pragma once

#include "platform/MessageBox.h"

#include <functional>
#include <memory>

namespace DrumMidi
{
/** The question boxes and the file chooser that the mapping editor and its name dialog open.

    By default JUCE's own: a juce::ScopedMessageBox and an asynchronous juce::FileChooser.
    Tests put in their own to see and answer them. Message thread only.
*/
struct MappingPrompts
{
    /** Shows an asynchronous question box with a question icon; onResult gets 1 for the first
        button and 0 for the second. Dropping the holder closes the box without calling back. */
    using Ask = std::function<juce::ScopedMessageBox (const juce::String& title, const juce::String& message,
                                                        const juce::StringArray& buttons, juce::Component* associated,
                                                        std::function<void (int)> onResult)>;

    /** Opens a chooser of one existing file; onChosen gets the file, or an empty juce::File when
        the user cancelled. Once the returned chooser is deleted onChosen is never called. */
    using ChooseFile = std::function<std::unique_ptr<juce::FileChooser> (const juce::String& title, const juce::File& startFolder,
                                                                         const juce::String& patterns, juce::Component* parent,
                                                                         std::function<void (const juce::File&)> onChosen)>;

    Ask ask = askWithMessageBox;
    ChooseFile chooseFile = chooseWithFileChooser;

    static juce::ScopedMessageBox askWithMessageBox (const juce::String& title, const juce::String& message,
                                                       const juce::StringArray& buttons, juce::Component* associated,
                                                       std::function<void (int)> onResult);

    /** The system's own dialog where there is one, file packages not browsed as folders. */
    static std::unique_ptr<juce::FileChooser> chooseWithFileChooser (const juce::String& title, const juce::File& startFolder,
                                                                     const juce::String& patterns, juce::Component* parent,
                                                                     std::function<void (const juce::File&)> onChosen);
};
} // namespace DrumMidi
