#pragma once

#include "core/NonAraGlobalState.h"

#include "common/ScopedLogCapture.h"
#include "common/TestHome.h"

#include <gtest/gtest.h>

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

    zantic::test::ScopedTempFolder temp;
    juce::File captures;
    NoteModelEvents events;
    juce::StringArray warnings;
    std::unique_ptr<NonAraGlobalState> state;
};
