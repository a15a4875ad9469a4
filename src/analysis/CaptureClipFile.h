#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** Where a captured clip's audio lives, and how it is opened again. Clip names come from stored
    plug-in state, so they are untrusted: only their file-name part is used, and the result
    always lies directly in the capture folder. The file itself is outside input too: a damaged
    header is refused before JUCE's reader trusts it. Any thread. */
struct CaptureClipFile
{
    /** The text after the last "/" or "\\"; empty when nothing usable is left (".", ".."). */
    static juce::String fileNamePart (const juce::String& clipName);

    /** Whether the name is a file name alone: not empty, no folder part, not "." or "..". */
    static bool isPlainFileName (const juce::String& clipName);

    /** The capture folder's child named by the clip's file-name part; a default (non-existent)
        File when the name has no usable file-name part. */
    static juce::File resolve (const juce::File& captureFolder, const juce::String& clipName);

    /** Most channels a capture writes: one per channel of the host's bus. */
    static constexpr int maxChannels = 32;

    /** The lowest and highest sample rates a host runs a capture at. */
    static constexpr int minSampleRate = 8000, maxSampleRate = 768000;

    /** The one way a WAV file is opened (analysis, waveform overview, spectrogram, tools, the
        sampler's sounds): JUCE's own reader trusts the header's channel count, block size and
        data length, and parses metadata chunks (XML to any depth, lists of any length) that the
        plug-in never reads.

        A reader of the clip's WAV file, or null (with the reason logged) when the file is not a
        regular file or is no WAV a capture could have written: more than maxChannels, a bit
        depth other than 8, 16, 24 or 32, a block size that disagrees with them, a sample rate
        outside the range above, a format other than integer or float, a second format or data
        chunk, data before the format, an RF64 file without its sizes first, or no format or
        data before an empty chunk of a kind JUCE's reader does not know (it stops there). A
        data chunk that claims more than the file holds is read as far as the file goes, and the
        log says it was cut. The reader is shown the file's format and data and nothing else:
        its metadataValues hold only what the format chunk says. */
    static std::unique_ptr<juce::AudioFormatReader> openReader (juce::AudioFormatManager& formats, const juce::File& file);

    /** The same for WAV bytes of another source, read from the stream's start; name says in the
        log what they are. */
    static std::unique_ptr<juce::AudioFormatReader> openReader (juce::AudioFormatManager& formats, std::unique_ptr<juce::InputStream> stream,
                                                                const juce::String& name);

    /** Reads count frames from start as floats, one buffer per channel of the reader, each at
        least count long; false when the count does not fit an int or the read fails. */
    static bool readSamples (juce::AudioFormatReader& reader, int64_t start, int64_t count, float* const* channelBuffers);
};
