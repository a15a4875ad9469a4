#pragma once

#include "analysis/SpectrogramBase.h"
#include "model/Identifiers.h"
#include "model/PitchModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zantic::test
{
/** A document state that lists regions per track and records every request it gets. */
struct FakeController  : PitchModelDocControllerCallbacks
{
    std::map<juce::String, std::vector<juce::String>> regionKeys;   // track key -> result keys
    std::vector<std::string> requests;
    // Run by note() and by getRegionKeys; isAnalysing and laterRegionsCoverEarlier answer without
    // it.
    std::function<void()> onCall;   // runs inside every callback
    // Not owned, and null by default. Pointing it at a listener's log puts requests and
    // notifications into one sequence, where the "controller:" prefix tells them apart.
    std::vector<std::string>* alsoLogTo = nullptr;

    void note (const juce::String& text)
    {
        // The request is logged before the hook runs, so a hook that looks at the lists already
        // finds the call that triggered it.
        requests.push_back (text.toStdString());
        if (alsoLogTo != nullptr)
            alsoLogTo->push_back ("controller:" + text.toStdString());
        if (onCall)
            onCall();
    }

    void analyseTrackNotes (juce::String track) override                          { note ("analyseTrackNotes(" + track + ")"); }
    void analyseRegionNotes (juce::String track, juce::String region) override     { note ("analyseRegionNotes(" + track + "," + region + ")"); }
    void analyseTrackSpectrogram (juce::String track) override                    { note ("analyseTrackSpectrogram(" + track + ")"); }
    void analyseRegionSpectrogram (juce::String track, juce::String region) override { note ("analyseRegionSpectrogram(" + track + "," + region + ")"); }
    // No analysis ever appears to be running, so the model's requests do not depend on the state
    // of a job.
    bool isAnalysing (juce::String) override                                      { return false; }
    bool laterRegionsCoverEarlier() const override                                { return takesCoverEarlierOnes; }
    // Tests set this directly to choose the answer of laterRegionsCoverEarlier.
    bool takesCoverEarlierOnes = false;

    std::vector<juce::String> getRegionKeys (juce::String track) override
    {
        // Queries for keys are left out of the request log, so expected lists need not count them.
        // The hook runs before the lookup, which means that a hook changing regionKeys also
        // changes this answer.
        if (onCall)
            onCall();

        // Using find avoids the entry that operator[] would insert for an unknown track; such a
        // track simply has no regions.
        const auto it = regionKeys.find (track);
        return it != regionKeys.end() ? it->second : std::vector<juce::String>();
    }
};

/** A spectrogram layer without a picture. */
struct FakeSpectrogram  : SpectrogramBase
{
    using SpectrogramBase::SpectrogramBase;
    int getNumBins() const override                 { return 96; }
    int getBinsPerSemitone() const override         { return 1; }
    // Every time maps to column 0, so nothing that depends on a position in the picture can be
    // tested with this layer.
    int columnAt (double) const override            { return 0; }
    double getSecondsPerColumn() const override     { return 0.01; }
    // Copies through the copy constructor, so the new layer is a separate object that takes over
    // the state of the base class.
    std::shared_ptr<SpectrogramBase> copyLayer() const override   { return std::make_shared<FakeSpectrogram> (*this); }
};

/** Writes every notification as one line of text, in the order they arrive. */
struct RecordingListener  : PitchModel::Listener
{
    std::vector<std::string> log;
    // Runs synchronously inside the model's notification, so a test can use it to read the model's
    // state in the middle of a change.
    std::function<void (const std::string&)> onNotification;

    void add (const juce::String& line)
    {
        // Logged first, so the hook finds its own line at the end of the log.
        log.push_back (line.toStdString());
        if (onNotification)
            onNotification (line.toStdString());
    }

    // Flags become single digits, which callers join without separators: off, off, on reads "001".
    static juce::String b (bool v)     { return v ? "1" : "0"; }
    // Three fixed decimals keep expected lines stable and hide float rounding: 0.75 is written as
    // "0.750" and 0.3f as "0.300".
    static juce::String f (double v)   { return juce::String (v, 3); }

    void reservedNotice1 (juce::String s) override   { add ("reservedNotice1(" + s + ")"); }
    void groupAdded (juce::String track, const juce::String& display, juce::Colour colour, bool spectrogram, bool notes, bool midi,
                     juce::String algo, juce::String profile, bool playAudio, bool playMidi,
                     float midiVol, float midiPan, float audioVol, float audioPan) override
    {
        // The first digit group holds spectrogram, notes and midi, the second audio and midi
        // playback. A new drum track therefore reads "001" and later "10". The colour is written
        // with its alpha, as in FF112233.
        add ("groupAdded(" + track + "," + display + "," + colour.toDisplayString (true) + "," + b (spectrogram) + b (notes) + b (midi)
             + "," + algo + "," + profile + "," + b (playAudio) + b (playMidi) + "," + f (midiVol) + "," + f (midiPan)
             + "," + f (audioVol) + "," + f (audioPan) + ")");
    }
    void groupRemoved (juce::String track) override                          { add ("groupRemoved(" + track + ")"); }
    void groupRenamed (juce::String o, juce::String n) override              { add ("groupRenamed(" + o + "," + n + ")"); }
    void trackListChanged() override                                         { add ("trackListChanged()"); }
    void regionCloned (const std::string& t, const std::string& o, const std::string& n) override
    {
        add ("regionCloned(" + juce::String (t) + "," + juce::String (o) + "," + juce::String (n) + ")");
    }
    void showLayerChanged (juce::String t, int kind, bool shown) override    { add ("showLayerChanged(" + t + "," + juce::String (kind) + "," + b (shown) + ")"); }
    void regionPlaced (const juce::String& t, const juce::String& r, double s, double e) override
    {
        add ("regionPlaced(" + t + "," + r + "," + f (s) + "," + f (e) + ")");
    }
    void regionRemoved (const juce::String& t, const juce::String& r) override   { add ("regionRemoved(" + t + "," + r + ")"); }
    void regionColourChanged (const juce::String& t, const juce::String& r, int c) override
    {
        // This colour arrives as an int and is written as plain hex digits, not in the display
        // form that groupAdded uses.
        add ("regionColourChanged(" + t + "," + r + "," + juce::String::toHexString (c) + ")");
    }
    void regionPlaybackRangeChanged (const juce::String& t, const juce::String& r, double p, double s, double e) override
    {
        add ("regionPlaybackRangeChanged(" + t + "," + r + "," + f (p) + "," + f (s) + "," + f (e) + ")");
    }
    void regionSourceRangeChanged (const juce::String& t, const juce::String& r, double p, double s, double e) override
    {
        add ("regionSourceRangeChanged(" + t + "," + r + "," + f (p) + "," + f (s) + "," + f (e) + ")");
    }
    void regionKeyRenamed (const std::string& t, const std::string& o, const std::string& n) override
    {
        add ("regionKeyRenamed(" + juce::String (t) + "," + juce::String (o) + "," + juce::String (n) + ")");
    }
    // The two digits are midi first, then notes.
    void resultsChanged (juce::String key, bool midi, bool notes) override   { add ("resultsChanged(" + key + "," + b (midi) + b (notes) + ")"); }
    void regionResultsStored (const juce::String& key) override              { add ("regionResultsStored(" + key + ")"); }
    void spectrogramChanged (juce::String key, std::shared_ptr<SpectrogramBase> layer, bool shown) override
    {
        // A missing layer is written as "null" instead of being asked for its name, so removing a
        // layer can be logged too.
        add ("spectrogramChanged(" + key + "," + (layer != nullptr ? layer->getName() : juce::String ("null")) + "," + b (shown) + ")");
    }
    void algoNameChanged (const juce::String& t, const juce::String& a) override        { add ("algoNameChanged(" + t + "," + a + ")"); }
    void drumThresholdsChanged (const juce::String& t) override                          { add ("drumThresholdsChanged(" + t + ")"); }
    void drumThresholdsCleared (const juce::String& t) override                          { add ("drumThresholdsCleared(" + t + ")"); }
    void regionNotesReplaced (const juce::String& t, juce::String key) override          { add ("regionNotesReplaced(" + t + "," + key + ")"); }
    void notesEditedChanged (juce::String t, bool edited) override                       { add ("notesEditedChanged(" + t + "," + b (edited) + ")"); }
    void regionNotesChanged (const juce::String& t, juce::String key) override           { add ("regionNotesChanged(" + t + "," + key + ")"); }
    void groupParameterChanged (juce::String t, int scope, int id, float v, juce::String text) override
    {
        // The text comes last and is often empty, which leaves a comma before the bracket, as in
        // "groupParameterChanged(kit,2,1,0.500,)".
        add ("groupParameterChanged(" + t + "," + juce::String (scope) + "," + juce::String (id) + "," + f (v) + "," + text + ")");
    }
    void midiEditModeChanged (int id, float v, juce::String text) override
    {
        add ("midiEditModeChanged(" + juce::String (id) + "," + f (v) + "," + text + ")");
    }
    void profileChanged (const juce::String& t, const InstrumentSettings& s) override
    {
        // Only the model name and the sensitivity of the settings are logged; a change in another
        // field would not show up in a comparison.
        add ("profileChanged(" + t + "," + juce::String (s.model) + "," + f (s.sensitivity) + ")");
    }
    void groupColourChanged() override                                     { add ("groupColourChanged()"); }
    void playAudioChanged (juce::String t, bool on) override               { add ("playAudioChanged(" + t + "," + b (on) + ")"); }
    void playMidiChanged (juce::String t, bool on) override                { add ("playMidiChanged(" + t + "," + b (on) + ")"); }
    void midiVolChanged (juce::String t, float v) override                 { add ("midiVolChanged(" + t + "," + f (v) + ")"); }
    void midiPanChanged (juce::String t, float v) override                 { add ("midiPanChanged(" + t + "," + f (v) + ")"); }
    void audioPlayVolChanged (juce::String t, float v) override            { add ("audioPlayVolChanged(" + t + "," + f (v) + ")"); }
    void audioPlayPanChanged (juce::String t, float v) override            { add ("audioPlayPanChanged(" + t + "," + f (v) + ")"); }
    void analysisJobStarted (const juce::String& j, const juce::String& t) override    { add ("analysisJobStarted(" + j + "," + t + ")"); }
    void analysisJobFinished (const juce::String& j, const juce::String& t) override   { add ("analysisJobFinished(" + j + "," + t + ")"); }
};

/** A decoder simple enough to predict: one note per frame whose onset reaches the class's
    threshold moved by (sensitivity - 0.5). Remembers the settings of its last call. */
struct SimpleDrumDecoder
{
    // Indexed by the row of the onset block, so row 1 gives note 38 and row 8 gives 51. The
    // numbers do not rise with the row: row 6 is 50 and row 7 is 49.
    static constexpr int gmNotes[9] = { 36, 38, 42, 46, 43, 47, 50, 49, 51 };
    // Shared with the functions handed out below, so a test can read the settings and the call
    // count here after the model has called its own copy.
    std::shared_ptr<DrumDecodeSettings> lastSettings = std::make_shared<DrumDecodeSettings>();
    std::shared_ptr<int> calls = std::make_shared<int> (0);

    DrumNoteDecodeFunction function() const
    {
        // Captures the shared pointers and not the object itself, so the function stays valid
        // after its SimpleDrumDecoder is gone; drumResults relies on this when it decodes through
        // a temporary.
        return [last = lastSettings, calls = calls] (const AAudioToPitch::OutputResults& results, const DrumDecodeSettings& settings)
        {
            *last = settings;
            ++*calls;
            auto list = std::make_shared<NoteEventList>();
            // Throws if there is no "onset" block. The velocity block is not read at all.
            const auto& onset = *results.activations.at ("onset");

            // A higher sensitivity raises the bar in this decoder. With threshold 0.9 and
            // sensitivity 0.3 the bar is 0.9 + (0.3 - 0.5) = 0.7, so a peak of 0.8 becomes a note;
            // at the neutral 0.5 the bar is 0.9 and the same peak is dropped.
            for (int row = 0; row < onset.getNumRows(); ++row)
                for (int column = 0; column < onset.getNumColumns(); ++column)
                    if (onset.at (row, column) >= settings.thresholds[(size_t) row] + (settings.sensitivity - 0.5f))
                    {
                        auto note = std::make_unique<NoteEvent>();
                        note->startFrame = column;
                        note->endFrame = column + 1;
                        note->note = gmNotes[row];
                        // Frames are half a second apart, matching the durations in drumResults:
                        // frame 3 starts at 1.5 s and ends at 1.51 s.
                        note->startTime = (float) column * 0.5f;
                        note->endTime = note->startTime + 0.01f;
                        note->onsetProbability = onset.at (row, column);
                        note->velocity = 0.5f;

                        // Zero or a negative limit means no limit. Otherwise the start must lie
                        // before it: with 8 frames and a limit of 4.0 s, the last frame starts at
                        // 3.5 s and is kept.
                        if (settings.timeLimitSeconds <= 0 || note->startTime < settings.timeLimitSeconds)
                            list->notes.push_back (std::move (note));
                    }

            // The loops collect notes class by class, not in time order, so the list has to be
            // sorted before it is returned.
            list->Sort();
            return list;
        };
    }
};

/** A model over a fresh "PitchViewer" tree with a fake document state and a recording listener. */
class PitchModelTest  : public ::testing::Test
{
protected:
    // Declared before the model because members are constructed in order of declaration, and the
    // model's constructor needs both the decoder's function and the tree.
    SimpleDrumDecoder decoder;
    juce::ValueTree tree { IDs::PitchViewer };
    PitchModel model { tree, decoder.function() };
    FakeController controller;
    RecordingListener recorder;

    void SetUp() override
    {
        model.SetDocControllerCallbacks (&controller);
        // Attached before the test body runs, so the log also holds the notifications of a test's
        // own setup unless clearLogs is called.
        model.addListener (&recorder);
    }

    void TearDown() override
    {
        // The recorder is declared after the model and so is destroyed first; removing it here
        // keeps the model from holding a pointer to a listener that no longer exists.
        model.removeListener (&recorder);
    }

    /** Drum results whose onset block has the given (class, frame, value) peaks, frame f at f * 0.5 s. */
    static std::shared_ptr<AAudioToPitch::OutputResults> drumResults (std::initializer_list<std::tuple<int, int, float>> peaks,
                                                                      int frames = 8, float sensitivity = 0.5f)
    {
        auto results = std::make_shared<AAudioToPitch::OutputResults>();
        auto onset = std::make_shared<Block2d> (9, frames);

        // Rows must lie in 0 to 8 and columns below the frame count; nothing here checks them.
        for (const auto& [row, column, value] : peaks)
            onset->at (row, column) = value;

        results->activations["onset"] = onset;
        results->activations["velocity"] = std::make_shared<Block2d> (9, frames);
        results->isDrums = true;
        results->sensitivity = sensitivity;
        results->thresholds = PitchModel::getDefaultDrumThresholds();
        results->thresholdsSet = true;
        // The default of 8 frames gives 4 seconds.
        results->duration = frames * 0.5;
        results->songEnd = results->sourceEnd = frames * 0.5;
        // Uses a decoder of its own, so building results does not touch the call count or last
        // settings of the fixture's decoder. The thresholds and onsets it reads must already be
        // set.
        results->notes = SimpleDrumDecoder().function() (*results, { sensitivity, results->thresholds, results->duration });
        results->hiddenNotes = std::make_shared<NoteEventList>();
        return results;
    }

    static std::vector<int> notesOf (const std::shared_ptr<NoteEventList>& list)
    {
        // A null list and an empty one both give an empty vector; a test that needs to tell them
        // apart has to check the pointer itself.
        std::vector<int> out;

        if (list != nullptr)
            for (const auto& n : list->notes)
                out.push_back (n->note);

        return out;
    }

    static std::vector<float> startsOf (const std::shared_ptr<NoteEventList>& list)
    {
        // Starts are multiples of 0.5, which a float holds exactly, so they can be compared for
        // equality.
        std::vector<float> out;

        if (list != nullptr)
            for (const auto& n : list->notes)
                out.push_back (n->startTime);

        return out;
    }

    void addTrackWithRegions (const juce::String& track, std::vector<juce::String> regions)
    {
        // The group is added to the model, but its regions are made known only through the
        // controller's key list; no results are stored here.
        model.AddGroup (track, track + " shown", juce::Colour (0xff112233));
        auto& keys = controller.regionKeys[track];

        for (const auto& region : regions)
            keys.push_back (track + "|" + region);
    }

    void clearLogs()
    {
        // Empties both records but leaves the hooks and alsoLogTo as they are.
        recorder.log.clear();
        controller.requests.clear();
    }
};
} // namespace zantic::test
