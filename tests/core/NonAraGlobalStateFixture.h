#pragma once

#include "core/NonAraGlobalState.h"

#include "common/AsyncWait.h"
#include "common/DrumLoopWav.h"
#include "common/ScopedLogCapture.h"
#include "common/TestHome.h"

#include <gtest/gtest.h>

/** Tells the test when the run has read its clip and is about to run inference. */
struct ObservedTask  : AudioToMidiTask_NonAra
{
    using AudioToMidiTask_NonAra::AudioToMidiTask_NonAra;

    void setProgress (float p) override
    {
        if (p >= 0.2f)
            inferenceDue = true;
    }

    std::atomic<bool> inferenceDue { false };
};

/** Every notification of the note model that this state takes part in, as text in order. */
struct NoteModelEvents  : PitchModel::Listener
{
    void groupAdded (juce::String track, const juce::String&, juce::Colour colour, bool, bool, bool, juce::String, juce::String,
                     bool, bool, float, float, float, float) override
    {
        add ("groupAdded " + track);
        lastGroupColour = colour;
    }

    void regionPlaced (const juce::String& track, const juce::String& region, double, double) override   { add ("placed " + track + "|" + region); }
    void resultsChanged (juce::String key, bool, bool) override                                         { add ("results " + key); }
    void regionResultsStored (const juce::String& key) override                                        { add ("stored " + key); }
    void spectrogramChanged (juce::String key, std::shared_ptr<SpectrogramBase>, bool) override         { add ("spectrogram " + key); }
    void analysisJobStarted (const juce::String& job, const juce::String& track) override              { add ("started " + job + " " + track); }
    void analysisJobFinished (const juce::String& job, const juce::String& track) override             { add ("finished " + job + " " + track); }

    void add (const juce::String& line)
    {
        lines.add (line);

        if (onEvent)
            onEvent (line);
    }

    juce::StringArray matching (const juce::String& prefix) const
    {
        juce::StringArray found;

        for (const auto& l : lines)
            if (l.startsWith (prefix))
                found.add (l);

        return found;
    }

    juce::StringArray lines;
    juce::Colour lastGroupColour;
    std::function<void (const juce::String&)> onEvent;
};

/** A state whose capture folder is a fresh temporary folder and whose warnings are collected. */
struct NonAraGlobalStateTest  : ::testing::Test
{
    void SetUp() override
    {
        captures = temp.folder.getChildFile ("captures");
        ASSERT_TRUE (captures.createDirectory());

        state = makeNonAraGlobalState();
        state->settings.SetCaptureFolder (captures.getFullPathName());
        state->setWarningSink ([this] (const juce::String& title, const juce::String& message)
        {
            warnings.add (title + ": " + message);
        });
        state->pitchModel.addListener (&events);
    }

    void TearDown() override
    {
        if (state != nullptr)
            state->pitchModel.removeListener (&events);

        state.reset();
    }

    /** Clips added before their track's group exists ask for no analysis. */
    void addQuietClip (const juce::String& track, const juce::String& name, double start, double seconds)
    {
        ASSERT_TRUE (zantic::test::writeDrumLoopWav (captures.getChildFile (name), seconds));
        state->addCapturedClip (track, name, start, seconds);
    }

    /** Waits for the running audio-to-MIDI task's thread, then collects through the timer's work. */
    void finishRunningTaskAndPoll()
    {
        ASSERT_EQ (state->getRunningAudioToMidiTasks().size(), 1u);
        auto* task = state->getRunningAudioToMidiTasks().front().get();
        ASSERT_TRUE (zantic::test::waitUntil ([task] { return task->isFinished(); }, 120000));
        state->pollAnalysis();
    }

    /** Tasks run a model that loops long enough to be cancelled mid-inference. */
    void useSlowModel()
    {
        ASSERT_TRUE (juce::File (ZANTIC_TEST_FIXTURES).getChildFile ("models/slow_loop.onnx").loadFileAsData (slowModel));

        state->setAudioToMidiTaskFactory ([this] (const NonAraGlobalState::AudioToMidiRequest& r)
        {
            auto task = std::make_unique<ObservedTask> (r.trackKey, r.clipFiles, r.wholeTrack, r.algorithmName,
                                                        state->formatManager, juce::String(), r.sensitivity, r.thresholds.data());
            task->getAlgorithm().setEmbeddedModel (slowModel.getData(), slowModel.getSize());

            if (observed == nullptr)
                observed = task.get();

            return task;
        });
    }

    zantic::test::ScopedTempFolder temp;
    juce::File captures;
    NoteModelEvents events;
    juce::StringArray warnings;
    std::unique_ptr<NonAraGlobalState> state;
    juce::MemoryBlock slowModel;
    ObservedTask* observed = nullptr;   // the first task made after useSlowModel
};
