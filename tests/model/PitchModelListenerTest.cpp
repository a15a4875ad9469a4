/*
 * Pins down what PitchModel tells its listeners: which calls an edit causes, with what arguments
 * and in what order. RecordingListener turns each call into a line of text, so a whole sequence
 * can be compared at once. The first test walks one model through a chain of edits; the others
 * look at the listener list itself, when it shrinks during a walk, when a listener edits the model
 * from inside a call, and when it is empty.
 */
#include "model/PitchModel.h"

#include "PitchModelFixture.h"

using zantic::test::FakeSpectrogram;
using zantic::test::PitchModelTest;
using zantic::test::RecordingListener;
using Strings = std::vector<std::string>;

TEST_F (PitchModelTest, NotifiesInOrderWithTheExactArgumentsOfEachEdit)
{
    // Requests to the document go into the listener's log too, so the order between the two kinds
    // of call is checked as well.
    controller.alsoLogTo = &recorder.log;
    controller.regionKeys["kit"] = { "kit|src~0", "kit|src~4" };
    auto results = drumResults ({ { 0, 1, 1.0f }, { 1, 3, 0.95f } });
    auto layer = std::make_shared<FakeSpectrogram> ("kit|src~0:spec", 0u);

    struct Step { const char* what; std::function<void()> edit; Strings expected; };
    // The rows share one model and run in order, so each expected log depends on the rows above;
    // moving or removing one can break later ones. For example, placing "src~4" reports results at
    // once because "src~0" of the same source already has some, yet still requests a spectrogram
    // because the layer is shown. An empty list means the edit must be silent, as when the edited
    // mark is set twice. In the repair row the passed "x" is not taken: the algorithm returns to
    // "drums" and the sensitivity to its default of 0.5.
    const Step steps[] = {
        { "add", [&] { model.AddGroup ("kit", "Kit", juce::Colour (0xff102030)); },
          { "groupAdded(kit,Kit,FF102030,001,drums,general,10,1.000,0.000,1.000,0.000)" } },
        { "show spectrogram: requests first", [&] { model.SetShowLayer (0, 0, true); },
          { "controller:analyseRegionSpectrogram(kit,src~0)", "controller:analyseRegionSpectrogram(kit,src~4)",
            "showLayerChanged(kit,0,1)" } },
        { "fresh results", [&] { model.SetResults ({ "src~0", "kit", 1, 0 }, results, PitchModel::freshResults); },
          { "resultsChanged(kit|src~0,10)" } },
        { "stored by the document", [&] { model.NotifyRegionResultsStored ("kit|src~0"); },
          { "regionResultsStored(kit|src~0)" } },
        { "spectrogram", [&] { model.SetSpectrogram ({ "src~0", "kit", 1, 1 }, layer); },
          { "spectrogramChanged(kit|src~0,kit|src~0:spec,1)" } },
        { "place a second region of the source", [&] { model.SetRegion ("kit", "src~4", 4.0, 8.0, 0.0, 4.0); },
          { "resultsChanged(kit|src~4,10)", "controller:analyseRegionSpectrogram(kit,src~4)", "regionPlaced(kit,src~4,4.000,8.000)" } },
        { "edited", [&] { model.SetNotesEdited (0, true); }, { "notesEditedChanged(kit,1)" } },
        { "edited again", [&] { model.SetNotesEdited (0, true); }, {} },
        { "confirmed sensitivity", [&] { model.SetNoteStart (0, 0.6f, true, true); },
          { "regionNotesChanged(kit,kit|src~0)", "regionNotesChanged(kit,kit|src~4)", "notesEditedChanged(kit,0)",
            "groupParameterChanged(kit,2,1,0.600,)" } },
        { "thresholds", [&] { model.SetDrumThresholds ("KIT|src~0", { 0.8f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f }); },
          { "drumThresholdsChanged(kit)", "regionNotesChanged(kit,kit|src~0)", "regionNotesReplaced(kit,kit|src~0)",
            "regionNotesChanged(kit,kit|src~4)", "regionNotesReplaced(kit,kit|src~4)" } },
        { "clear thresholds", [&] { model.ClearDrumThresholds ("kit"); }, { "drumThresholdsCleared(kit)" } },
        { "region colour", [&] { model.SetRegionColour ("kit", "src~0", 0x7f00ff00); },
          { "controller:analyseRegionSpectrogram(kit,src~0)", "regionColourChanged(kit,src~0,7f00ff00)" } },
        { "source range", [&] { model.SetRegionSourceRange ("kit", "src~0", 0.0, 0.5, 3.5); },
          { "regionSourceRangeChanged(kit,src~0,0.000,0.500,3.500)" } },
        { "playback range", [&] { model.SetRegionPlaybackRange ("kit", "src~0", 0.0, 1.0, 4.0); },
          { "regionPlaybackRangeChanged(kit,src~0,0.000,1.000,4.000)" } },
        { "rename region", [&] { model.RenameRegionKey ("kit", "src~4", "src~5"); }, { "regionKeyRenamed(kit,src~4,src~5)" } },
        { "clone region", [&] { model.CloneRegion ("kit", "src~0", "src~9"); },
          { "spectrogramChanged(kit|src~9,kit|src~9:spec,1)", "regionCloned(kit,src~0,src~9)" } },
        { "region removed", [&] { model.NotifyRegionRemoved ("kit", "src~9"); }, { "regionRemoved(kit,src~9)" } },
        { "jobs", [&] { model.NotifyAnalysisJobStarted ("AudioToMidi", "kit"); model.NotifyAnalysisJobFinished ("Spectrogram", "kit"); },
          { "analysisJobStarted(AudioToMidi,kit)", "analysisJobFinished(Spectrogram,kit)" } },
        { "track list", [&] { model.NotifyTrackListChanged(); }, { "trackListChanged()" } },
        { "mix", [&] { model.SetMidiVol (0, 0.5f); model.SetMidiPan (0, 0.5f); model.SetAudioPlayVol (0, 0.25f);
                       model.SetAudioPlayPan (0, -0.25f); model.SetPlayAudio (0, false); },
          { "midiVolChanged(kit,0.500)", "midiPanChanged(kit,0.500)", "audioPlayVolChanged(kit,0.250)",
            "audioPlayPanChanged(kit,-0.250)", "playAudioChanged(kit,0)" } },
        { "play midi: requests, layer, switch", [&] { model.SetPlayMidi (0, true); },
          { "controller:analyseRegionNotes(kit,src~4)", "showLayerChanged(kit,2,1)", "playMidiChanged(kit,1)" } },
        { "profile", [&] { model.SetProfile (0, "grand piano"); },
          { "profileChanged(kit,ac piano,0.650)", "groupParameterChanged(kit,2,1,0.650,)",
            "groupParameterChanged(kit,2,6,0.000,grand piano)" } },
        { "repair the algorithm", [&] { model.SetGroupString (0, IDs::PitchAlgoName, "other"); model.SetPitchAlgoName (0, "x", false); },
          { "groupParameterChanged(kit,2,1,0.500,)", "algoNameChanged(kit,drums)" } },
        { "colour", [&] { model.SetGroupColour ("kit", juce::Colours::white); model.NotifyGroupColourChanged(); },
          { "groupColourChanged()", "groupColourChanged()" } },
        { "rename group", [&] { model.RenameGroup (0, "Kit 2", {}); }, { "groupRenamed(kit,Kit 2)" } },
        { "remove group", [&] { model.RemoveGroup ("kit 2"); }, { "groupRemoved(Kit 2)" } },
        { "restore", [&]
          {
              // The stored group carries nothing but its name, and the expected log has the global
              // switches reported before the group is added.
              juce::ValueTree stored (IDs::PitchViewer);
              stored.setProperty (IDs::MidiEditMode, true, nullptr);
              stored.appendChild (juce::ValueTree (IDs::PitchGroup).setProperty (IDs::GroupName, "kit", nullptr), nullptr);
              model.RestoreGroups (stored);
          },
          { "drumThresholdsCleared()", "midiEditModeChanged(7,1.000,)",
            "groupAdded(kit,kit,FFFFFFFF,000,drums,other,10,1.000,0.000,1.000,0.000)" } },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        // Emptied for each row, since the comparison covers the whole log: an extra, missing or
        // reordered call fails.
        recorder.log.clear();
        step.edit();
        EXPECT_EQ (recorder.log, step.expected);
    }
}

TEST_F (PitchModelTest, ListenersRemovedDuringANotificationAreNotCalledAgain)
{
    model.removeListener (&recorder);

    // The numbers are positions in the listener array, and calls is the expected first walk. A
    // listener removed before its turn is skipped, so "c" is missing in the second row. One
    // removed after its turn has already been called, so the third row has all three. In the last
    // row "c" must not be passed over when "b" leaves the list.
    struct Case { const char* what; int remover; int removed; Strings calls; };
    const Case cases[] = {
        { "the first removes itself", 0, 0, { "a", "b", "c" } },
        { "the first removes the last", 0, 2, { "a", "b" } },
        { "the last removes the first", 2, 0, { "a", "b", "c" } },
        { "the middle removes itself", 1, 1, { "a", "b", "c" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::ValueTree fresh (IDs::PitchViewer);
        PitchModel m (fresh);
        Strings calls;
        RecordingListener listeners[3];
        const char* names[] = { "a", "b", "c" };

        for (int i = 0; i < 3; ++i)
        {
            // The index is captured by value because the callback runs after the loop variable is
            // gone.
            listeners[i].onNotification = [&, i] (const std::string&)
            {
                calls.push_back (names[i]);
                // In the middle two rows the remover is still registered for the second walk and
                // removes the same listener again, which must have no effect.
                if (i == c.remover)
                    m.removeListener (&listeners[c.removed]);
            };
            m.addListener (&listeners[i]);
            m.addListener (&listeners[i]);   // a second add is ignored
        }

        m.NotifyTrackListChanged();
        EXPECT_EQ (calls, c.calls);

        calls.clear();
        m.NotifyTrackListChanged();
        // One of three is gone in each row; a leftover from the second add would raise the count.
        EXPECT_EQ (calls.size(), 2u);

        // The listeners are destroyed before the model, which was declared earlier, so they are
        // taken off the list first.
        for (auto& l : listeners)
            m.removeListener (&l);
    }
}

// The volume change made inside the first listener's call runs its own complete walk before the
// outer one continues. The second listener therefore hears of the volume before it hears of the
// pitchbend switch that led to it.
TEST_F (PitchModelTest, NestedNotificationsReachEveryListenerBeforeTheOuterWalkGoesOn)
{
    model.AddGroup ("kit", "Kit", juce::Colours::red);
    RecordingListener second;
    model.addListener (&second);

    Strings order;
    recorder.onNotification = [&] (const std::string& line)
    {
        order.push_back ("first:" + line);
        // Reacts to the pitchbend line only; otherwise the volume line would call the setter again
        // from within itself.
        if (juce::String (line).contains (",2,7,"))
            model.SetMidiVol (0, 0.5f);
    };
    second.onNotification = [&] (const std::string& line) { order.push_back ("second:" + line); };

    model.SetShowPitchbends (0, true);
    // The second listener is local to the test, while the model belongs to the fixture and
    // outlives it.
    model.removeListener (&second);

    EXPECT_EQ (order, (Strings { "first:groupParameterChanged(kit,2,7,1.000,)", "first:midiVolChanged(kit,0.500)",
                                 "second:midiVolChanged(kit,0.500)", "second:groupParameterChanged(kit,2,7,1.000,)" }));
}

// Neither a listener nor document callbacks are set here, yet showing a layer must still change
// the state.
TEST_F (PitchModelTest, AModelWithoutListenersNotifiesNobody)
{
    juce::ValueTree fresh (IDs::PitchViewer);
    PitchModel m (fresh);
    m.AddGroup ("kit", "Kit", juce::Colours::red);
    m.SetShowLayer (0, 0, true);
    m.NotifyTrackListChanged();
    EXPECT_EQ (m.GetNumGroups(), 1);
    EXPECT_TRUE (m.GetShowSpectrogram (0));
}
