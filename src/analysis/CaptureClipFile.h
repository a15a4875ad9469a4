#pragma once

#include <juce_core/juce_core.h>

/** Where a captured clip's audio lives. Clip names come from stored plug-in state, so they are
    untrusted: only their file-name part is used, and the result always lies directly in the
    capture folder. Any thread. */
struct CaptureClipFile
{
    /** The text after the last "/" or "\\"; empty when nothing usable is left (".", ".."). */
    static juce::String fileNamePart (const juce::String& clipName);

    /** The capture folder's child named by the clip's file-name part; a default (non-existent)
        File when the name has no usable file-name part. */
    static juce::File resolve (const juce::File& captureFolder, const juce::String& clipName);
};
