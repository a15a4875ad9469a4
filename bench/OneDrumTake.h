#pragma once

#include "DenseDrumNotes.h"

#include "core/AppSettings.h"
#include "editor/PlayHeadState.h"
#include "editor/ViewModel.h"
#include "model/Identifiers.h"
#include "model/PitchModel.h"
#include "model/SongModelNonAra.h"

/** The note model's view of a document with one track "kit" of one take: no analysis runs. */
struct OneTakeController  : PitchModelDocControllerCallbacks
{
    void analyseTrackNotes (juce::String) override {}
    void analyseRegionNotes (juce::String, juce::String) override {}
    void analyseTrackSpectrogram (juce::String) override {}
    void analyseRegionSpectrogram (juce::String, juce::String) override {}
    std::vector<juce::String> getRegionKeys (juce::String) override   { return { "kit|take" }; }
    bool isAnalysing (juce::String) override                           { return false; }
};

/** Track "kit" holding one restored drum take of dense hits, kept as they are (the decoder's
    settings are stored with them, so nothing is decoded again). */
inline void addDenseDrumTake (PitchModel& pitchModel, OneTakeController& controller, double seconds)
{
    pitchModel.SetDocControllerCallbacks (&controller);
    pitchModel.AddGroup ("kit", "Kit", juce::Colour (0xff3a7bd5));
    auto results = std::make_shared<AAudioToPitch::OutputResults>();
    results->isDrums = true;
    results->thresholds = PitchModel::getDefaultDrumThresholds();
    results->thresholdsSet = true;
    results->activations["onset"] = std::make_shared<Block2d> (9, 4);
    results->activations["velocity"] = std::make_shared<Block2d> (9, 4);
    results->duration = seconds;
    results->songEnd = results->sourceEnd = seconds;
    results->notes = makeDenseDrumNotes (seconds);
    results->hiddenNotes = std::make_shared<NoteEventList>();
    pitchModel.SetResults ({ "take", "kit", 1, 0 }, results, PitchModel::restoredResults);
}

/** What a note editor over that document is made from: the models, settings, undo and commands. */
struct NoteEditorModels
{
    juce::ValueTree tree { IDs::PitchViewer };
    PitchModel pitchModel { tree };
    OneTakeController controller;
    SongModelNonAra song;
    PlayHeadState playHead;
    ViewModel viewModel { &playHead };
    AppSettings settings;
    juce::UndoManager undo;
    juce::ApplicationCommandManager commands;
    juce::MidiKeyboardState keyboard;
};
