#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** A property row editing a path: a text field, a "..." button that opens a chooser, and
    file drops. In folder mode a dropped or chosen file gives its folder.

    The path is written to the controlled value as a full path (or relative to the root when
    one is given). Message thread only.
*/
class FilePathPropertyComponent  : public juce::PropertyComponent,
                                   public juce::FileDragAndDropTarget,
                                   private juce::Value::Listener
{
public:
    FilePathPropertyComponent (juce::Value& valueToControl, const juce::String& propertyName, bool isFolder,
                               const juce::String& wildcards = "*", const juce::File& root = {});
    ~FilePathPropertyComponent() override;

    /** A folder-mode row takes the folder of anything that is not an existing folder. */
    void setPath (const juce::File&);

    /** Opens the chooser instead of a real one when set (tests): title, start location, and
        the callback to call with the chosen file (or an empty one when cancelled). */
    std::function<void (const juce::String& title, const juce::File& start,
                        std::function<void (const juce::File&)> onChosen)> launchChooser;

    juce::TextPropertyComponent& getTextRow() noexcept   { return text; }
    juce::TextButton& getBrowseButton() noexcept         { return browseButton; }
    bool isHighlighted() const noexcept                  { return highlight; }

    void lookAndFeelChanged() override {}
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void refresh() override {}

    bool isInterestedInFileDrag (const juce::StringArray&) override   { return true; }
    void fileDragEnter (const juce::StringArray&, int, int) override;
    void fileDragExit (const juce::StringArray&) override;
    void filesDropped (const juce::StringArray& files, int, int) override;

private:
    juce::Value textValue;
    juce::TextPropertyComponent text;
    juce::TextButton browseButton { "..." };
    bool isFolder = true;
    bool highlight = false;
    juce::String wildcards;
    juce::File root;
    std::unique_ptr<juce::FileChooser> chooser;

    void init();
    void browse();
    void chosen (const juce::File&);
    juce::File resolve (const juce::String& path) const;
    void valueChanged (juce::Value&) override {}

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilePathPropertyComponent)
};
