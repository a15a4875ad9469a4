#pragma once

#include "analysis/SpectrogramBase.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

/** What the non-ARA document state needs of a spectrogram task over the captured clip files of
    one track: one layer per clip, computed on a pool thread and collected by polling.

    The document state owns the tasks; it sets the readers, starts, polls isFinished() and reads
    the layers on the message thread, and cancels with cancelAndWait() before it deletes a task
    that may still run.
*/
class NonAraSpectrogramTask
{
public:
    using Layers = std::vector<std::shared_ptr<SpectrogramBase>>;

    /** Everything a task is made from. */
    struct Settings
    {
        juce::AudioFormatManager* formatManager = nullptr;   // not owned; outlives the task
        juce::String trackKey;
        juce::StringArray clipFiles;    // full paths, one job each
        juce::String name;              // the track's group name; layer keys start with it
        juce::uint32 colour = 0;        // ARGB
        int bandsPerOctave = 108;
        int timeStep = 512;
        int analysisRate = 48000;
        double referenceHz = 440.0;
    };

    virtual ~NonAraSpectrogramTask() = default;

    virtual const juce::String& getTrackKey() const = 0;
    virtual const juce::StringArray& getClipFiles() const = 0;

    /** One reader per clip file, in order, before the start; a null entry (a clip that could not
        be opened) gives no layer for that clip. */
    virtual void setReaders (std::vector<std::unique_ptr<juce::AudioFormatReader>> readers) = 0;
    virtual void startAnalysis() = 0;
    /** True when the run never started or has ended. */
    virtual bool isFinished() const = 0;
    virtual bool isCancelled() = 0;
    /** Stops the run, waits for it and drops the layers; returns at once for an unstarted task. */
    virtual void cancelAndWait() = 0;

    /** One entry per processed clip in clip order, null where a clip gave no layer; only after
        isFinished(). */
    virtual const Layers& getResults() const = 0;
};

/** Makes the spectrogram task for a request (a SpectrogramTask_NonAra); a factory that answers
    null computes no spectrogram for it. */
std::unique_ptr<NonAraSpectrogramTask> makeSpectrogramTask_NonAra (const NonAraSpectrogramTask::Settings& settings);
