#include "analysis/CaptureClipFile.h"

juce::String CaptureClipFile::fileNamePart (const juce::String& clipName)
{
    const auto cut = juce::jmax (clipName.lastIndexOfChar ('/'), clipName.lastIndexOfChar ('\\'));
    auto name = clipName.substring (cut + 1);

    if (name == "." || name == ".." || name.containsChar (0))
        return {};

    return name;
}

juce::File CaptureClipFile::resolve (const juce::File& captureFolder, const juce::String& clipName)
{
    const auto name = fileNamePart (clipName);

    if (name.isEmpty() || captureFolder == juce::File())
        return {};

    // Not getChildFile: it takes a name starting with "~" for a path from a home folder.
    return juce::File (juce::File::addTrailingSeparator (captureFolder.getFullPathName()) + name);
}
