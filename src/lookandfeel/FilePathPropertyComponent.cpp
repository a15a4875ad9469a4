/*
 * Edits a file or folder path held in a shared value, through a text field, a browse button or a
 * file drop. The field and textValue refer to the same source, so a path written by setPath also
 * shows up in the field. Browsing is asynchronous and its result passes through chosen(), which
 * filters it, while a drop goes straight to setPath. With a root folder set, picked and dropped
 * paths are stored relative to it, and resolve() turns them back into files.
 */
#include "lookandfeel/FilePathPropertyComponent.h"

#include "lookandfeel/ZanticLookAndFeel.h"

FilePathPropertyComponent::FilePathPropertyComponent (juce::Value& valueToControl, const juce::String& propertyName,
                                                      bool folder, const juce::String& wildcardPattern, const juce::File& rootFolder)
    : juce::PropertyComponent (propertyName, 25),
      text (valueToControl, propertyName, 1024, false, true),
      isFolder (folder), wildcards (wildcardPattern), root (rootFolder)
{
    // Bound before init() adds the listener, so the binding itself causes no change callback.
    textValue.referTo (valueToControl);
    init();
}

FilePathPropertyComponent::~FilePathPropertyComponent()
{
    textValue.removeListener (this);
}

void FilePathPropertyComponent::init()
{
    textValue.addListener (this);
    // The text field would otherwise take file drags itself, and they would not reach this row's
    // handlers.
    text.setInterestedInFileDrag (false);
    addAndMakeVisible (text);

    browseButton.setName ("Text");   // the plain text-button style
    browseButton.onClick = [this] { browse(); };
    addAndMakeVisible (browseButton);
}

juce::File FilePathPropertyComponent::resolve (const juce::String& path) const
{
    if (juce::File::isAbsolutePath (path))
        return juce::File (path);

    // With root /kits, "a/b.wav" becomes /kits/a/b.wav; a relative path without a root, or an
    // empty one, gives an empty File.
    return root != juce::File() && path.isNotEmpty() ? root.getChildFile (path) : juce::File();
}

void FilePathPropertyComponent::browse()
{
    const auto current = textValue.toString();
    const auto start = current.isNotEmpty() ? resolve (current) : juce::File();
    const auto title = isFolder ? juce::String ("Select directory") : juce::String ("Select file");

    if (launchChooser)
    {
        // The answer may come after the row has been deleted, hence the SafePointer instead of a
        // plain this.
        launchChooser (title, start, [safeThis = juce::Component::SafePointer<FilePathPropertyComponent> (this)] (const juce::File& f)
        {
            if (auto* row = safeThis.getComponent())
                row->chosen (f);
        });
        return;
    }

    // Held as a member because the chooser must outlive this call while its dialog is open.
    chooser = std::make_unique<juce::FileChooser> (title, start, isFolder ? juce::String ("*") : wildcards);
    const auto flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories
                     | (isFolder ? 0 : juce::FileBrowserComponent::canSelectFiles);

    chooser->launchAsync (flags, [safeThis = juce::Component::SafePointer<FilePathPropertyComponent> (this)] (const juce::FileChooser& fc)
    {
        if (auto* row = safeThis.getComponent())
        {
            // The result has to be read before the reset, which destroys the chooser that fc
            // refers to.
            row->chosen (fc.getResult());
            row->chooser.reset();
        }
    });
}

void FilePathPropertyComponent::chosen (const juce::File& f)
{
    // A cancelled dialog yields an empty File, which stops here and leaves the stored path
    // unchanged.
    if (f.getFullPathName().isNotEmpty() && f.exists() && (! isFolder || f.isDirectory()))
        setPath (f);
}

void FilePathPropertyComponent::setPath (const juce::File& file)
{
    auto f = file;

    // A file dropped on a folder row stands for the folder that contains it.
    if (isFolder && ! f.isDirectory())
        f = f.getParentDirectory();

    textValue = root != juce::File() ? f.getRelativePathFrom (root) : f.getFullPathName();
}

void FilePathPropertyComponent::paintOverChildren (juce::Graphics& g)
{
    if (! highlight)
        return;

    g.setColour (findColour (ZanticLookAndFeel::accentColourId).withAlpha (0.5f));
    // The content position is in the text field's own coordinates, so its offset is added to get
    // this row's.
    g.fillRect (getLookAndFeel().getPropertyComponentContentPosition (text) + text.getPosition());
}

void FilePathPropertyComponent::resized()
{
    auto area = getLocalBounds();
    browseButton.setBounds (area.removeFromRight (juce::jmin (getWidth(), 20)));
    area.removeFromRight (juce::jmin (area.getWidth(), 5));
    text.setBounds (area);
}

void FilePathPropertyComponent::fileDragEnter (const juce::StringArray&, int, int)
{
    highlight = true;
    repaint();
}

void FilePathPropertyComponent::fileDragExit (const juce::StringArray&)
{
    highlight = false;
    repaint();
}

void FilePathPropertyComponent::filesDropped (const juce::StringArray& files, int, int)
{
    // Drops carry absolute paths; anything else is not a place on this machine.
    if (! files.isEmpty() && juce::File::isAbsolutePath (files[0]))
        setPath (juce::File (files[0]));

    // A drop ends the drag as well, so the tint is cleared here even when the path was not
    // accepted.
    highlight = false;
    repaint();
}
