/*
 * Tests how PitchModel keeps its list of track groups: adding, reading, renaming, removing,
 * restoring from a stored tree, and setting properties. Each test acts through the model's public
 * methods and then compares the value tree, the thresholds, the result registry or the exact
 * sequence of notifications. Several expectations rest on state that lives outside the group's own
 * tree node, namely colours, thresholds and results, which are looked up by track name and fare
 * differently when a group is renamed, removed or restored. Many tests run tables of cases; some
 * give each case a fresh model or tree, while the setter table builds on one group.
 */
#include "model/PitchModel.h"

#include "PitchModelFixture.h"
#include "common/ScopedLogCapture.h"

using zantic::test::PitchModelTest;
using Strings = std::vector<std::string>;

namespace
{
/** Every property of the group, in the order stored. */
std::string describe (const juce::ValueTree& group)
{
    juce::String text;

    // Walks the properties by index, so comparing the text also checks the order in which they
    // were written.
    for (int i = 0; i < group.getNumProperties(); ++i)
    {
        const auto name = group.getPropertyName (i);
        // The "b" separates a bool from a number with the same text: true reads "1b" and the
        // double 1.0 reads "1.0". A property without a value leaves nothing after the equals sign.
        text << name.toString() << "=" << group[name].toString() << (group[name].isBool() ? "b" : "") << ";";
    }

    return text.toStdString();
}

using CapturingLogger = zantic::test::ScopedLogCapture;

// The complete state of a newly added drum track. ShowOnsets does not appear: adding a group does
// not write it.
const std::string addedKit = "GroupName=kit;StemDisplayName=Kit shown;ShowSpectrogram=0b;ShowNotes=0b;ShowMidi=1b;"
                             "PitchAlgoName=drums;Profile=general;NoteStart=0.5;ShowPitchbends=0b;PlayAudio=1b;"
                             "AudioPlayVol=1.0;AudioPlayPan=0.0;PlayMidi=0b;MidiVol=1.0;MidiPan=0.0;NotesEdited=0b;";
} // namespace

TEST_F (PitchModelTest, AddingAGroupWritesEveryPropertyInOrderOnce)
{
    // Has to exist before the calls, so that the messages about invalid keys are captured.
    CapturingLogger logger;
    model.AddGroup ("kit", "Kit shown", juce::Colour (0xff112233));
    model.AddGroup ("KIT", "other", juce::Colour (0xff445566));   // exists in another case
    model.AddGroup ("loop|x", "L", juce::Colour (0xff000001));      // invalid, but added whole
    model.AddGroup ("kit|y", "K", juce::Colour (0xff000002));       // invalid, and "kit" exists

    // Four calls leave two groups. "KIT" matches "kit" without regard to case, and "kit|y" is
    // reported as invalid but not added because "kit" is there. "loop|x" is reported too, yet is
    // added with its bar.
    ASSERT_EQ (model.GetNumGroups(), 2);
    EXPECT_EQ (describe (tree.getChild (0)), addedKit);
    EXPECT_EQ (tree.getChild (0).getType(), IDs::PitchGroup);
    EXPECT_EQ (model.GetGroupColour (0), juce::Colour (0xff112233));
    EXPECT_EQ (model.GetGroupName (1), "loop|x");

    EXPECT_EQ (recorder.log, (Strings { "groupAdded(kit,Kit shown,FF112233,001,drums,general,10,1.000,0.000,1.000,0.000)",
                                        "groupAdded(loop|x,L,FF000001,001,drums,general,10,1.000,0.000,1.000,0.000)" }));
    // Adding "KIT" a second time is silent; only the two keys with a bar are reported.
    EXPECT_EQ (logger.lines, juce::StringArray ("Invalid track key in PitchModel::AddGroup: track='loop|x', display='L'",
                                                "Invalid track key in PitchModel::AddGroup: track='kit|y', display='K'"));
}

TEST_F (PitchModelTest, GroupAccessorsGiveNeutralValuesOutsideTheList)
{
    model.AddGroup ("kit", "Kit", juce::Colour (0xff112233));

    // With one group, 0 is the only valid index: -1 lies before the list, 1 is the first index
    // past its end, and 100 is far beyond.
    for (const int index : { -1, 1, 100 })
    {
        SCOPED_TRACE (index);
        EXPECT_EQ (model.GetGroupName (index), "");
        EXPECT_FALSE (model.GetShowMidi (index));
        EXPECT_FALSE (model.IsDrumsGroup (index));
        EXPECT_EQ (model.GetNoteStart (index), 0.0f);
        EXPECT_FALSE (model.GetNotesEdited (index));
        // The neutral value here is the default array and not zeros, so a caller always gets
        // thresholds it can decode with.
        EXPECT_EQ (model.GetDrumThresholds (index), PitchModel::getDefaultDrumThresholds());
    }

    // The two sides have different fallback colours: red below the list, grey-blue beyond it. The
    // second is also what a group without a colour of its own gets.
    EXPECT_EQ (model.GetGroupColour (-1), juce::Colour (0xffff0000));
    EXPECT_EQ (model.GetGroupColour (5), juce::Colour (0xff99a3b6));
    EXPECT_TRUE (model.IsDrumsGroup (0));
    EXPECT_FALSE (model.GetMidiEditMode());
    // Classes 5 and 6 have the higher default of 0.93.
    EXPECT_EQ (model.GetDrumThresholds (0), (PitchModel::Thresholds { 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.93f, 0.93f, 0.9f, 0.9f }));
}

TEST_F (PitchModelTest, RenamingMovesRegistryAndThresholdsButNotTheColour)
{
    struct Case
    {
        const char* what;
        const char* newName;
        // When empty, the results move from the group's current name; otherwise they move from
        // this key.
        const char* previousKey;
        const char* expectedName;
        Strings notifications;
        // Whether "kit|r" is gone afterwards. In the last case it stays, because the results were
        // taken from "older|r" instead.
        bool registryMoved;
    };
    // Bars are stripped because a bar separates track and region in result keys. "LOOP" is refused
    // since it equals the other group's name apart from case, whereas "KIT" is accepted because
    // the only group it matches is the one being renamed.
    const Case cases[] = {
        { "bars are removed", "new|na|me", "", "newname", { "groupRenamed(kit,newname)" }, true },
        { "other letter case is a full rename", "KIT", "", "KIT", { "groupRenamed(kit,KIT)" }, true },
        { "the exact own name changes nothing", "kit", "", "kit", {}, false },
        { "a name taken by another group is refused", "LOOP", "", "kit", {}, false },
        { "the registry moves from the previous key", "drums", "older", "drums", { "groupRenamed(kit,drums)" }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A rename is lasting, so each case starts with a tree and model of its own.
        juce::ValueTree fresh (IDs::PitchViewer);
        PitchModel m (fresh, decoder.function());
        zantic::test::RecordingListener rec;
        m.AddGroup ("kit", "Kit", juce::Colour (0xff010203));
        m.AddGroup ("loop", "Loop", juce::Colour (0xff040506));

        // Differs from the defaults in every class, so thresholds lost in the rename would show up
        // as 0.9 or 0.93.
        PitchModel::Thresholds own { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };
        ASSERT_TRUE (m.SetDrumThresholds ("kit", own));
        auto results = drumResults ({});
        // The same results are registered under both track names, so the case with a previous key
        // can show which of the two entries moved.
        m.RegistryPutResults ({ "r", "kit", 1, 0 }, results);
        m.RegistryPutResults ({ "r", "older", 1, 0 }, results);
        // Added after the setup, so the log holds nothing but what the rename announces.
        m.addListener (&rec);

        m.RenameGroup (0, c.newName, c.previousKey);
        m.removeListener (&rec);

        EXPECT_EQ (m.GetGroupName (0), juce::String (c.expectedName));
        EXPECT_EQ (rec.log, c.notifications);
        // Holds in every case: the thresholds either follow the group to its new name or stay with
        // the name it keeps.
        EXPECT_EQ (m.GetDrumThresholds (0), own);
        // In the last case this finds "drums|r", which was registered as "older|r".
        EXPECT_EQ (m.GetResults (juce::String (c.expectedName) + "|r") != nullptr, true);
        EXPECT_EQ (m.GetResults ("kit|r") == nullptr, c.registryMoved);

        // Colours are found by exact name and are not carried along, so a renamed group falls back
        // to the neutral colour. That includes "KIT", which differs from "kit" in case alone.
        if (! c.notifications.empty())
            EXPECT_EQ (m.GetGroupColour (0), juce::Colour (0xff99a3b6));
        else
            EXPECT_EQ (m.GetGroupColour (0), juce::Colour (0xff010203));
    }
}

TEST_F (PitchModelTest, RemovingAGroupDropsItsThresholdsButKeepsItsResults)
{
    addTrackWithRegions ("kit", { "r" });
    model.AddGroup ("loop", "Loop", juce::Colours::blue);
    ASSERT_TRUE (model.SetDrumThresholds ("kit", { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f }));
    model.RegistryPutResults ({ "r", "kit", 1, 0 }, drumResults ({}));
    clearLogs();

    // An unknown name is ignored without a notification.
    model.RemoveGroup ("nothing");
    // The part before the bar names the group, and case does not matter, so this removes "kit".
    // The notification carries the stored spelling.
    model.RemoveGroup ("KIT|r:midi");

    EXPECT_EQ (recorder.log, (Strings { "groupRemoved(kit)" }));
    ASSERT_EQ (model.GetNumGroups(), 1);
    EXPECT_EQ (model.GetGroupName (0), "loop");
    // The registry is not cleared with the group, so the results can still be found by their key.
    EXPECT_NE (model.GetResults ("kit|r"), nullptr);

    // The new group comes after "loop" at index 1. Finding the default thresholds there proves
    // that the old 0.5 values went with the removed group and are not picked up again by name.
    model.AddGroup ("kit", "Kit", juce::Colours::red);
    EXPECT_EQ (model.GetDrumThresholds (1), PitchModel::getDefaultDrumThresholds());
}

TEST_F (PitchModelTest, RestoringRebuildsEveryGroupFromStoredState)
{
    model.AddGroup ("kit", "Kit", juce::Colour (0xff010203));
    model.AddGroup ("reset", "Reset", juce::Colour (0xff010203));
    model.AddGroup ("gone", "Gone", juce::Colour (0xff010203));
    // The three groups get the same thresholds, so that the restore can show three outcomes: kept,
    // reset, and no longer in the list.
    const PitchModel::Thresholds own { 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f };

    for (auto* name : { "kit", "reset", "gone" })
        ASSERT_TRUE (model.SetDrumThresholds (name, own));

    juce::ValueTree stored (IDs::PitchViewer);
    stored.setProperty (IDs::MidiEditMode, true, nullptr);

    juce::ValueTree full (IDs::PitchGroup);
    // Written in another case than the existing "kit", to show which lookups by name ignore case:
    // the thresholds are found, the colour is not.
    full.setProperty (IDs::GroupName, "KIT", nullptr);
    full.setProperty (IDs::StemDisplayName, "Shown", nullptr);
    full.setProperty (IDs::ShowSpectrogram, true, nullptr);
    full.setProperty (IDs::ShowNotes, true, nullptr);
    full.setProperty (IDs::ShowMidi, false, nullptr);
    // Algorithm, profile and note layer hold values that the restore replaces: the algorithm
    // becomes "drums", the profile "other", and the note layer is switched off.
    full.setProperty (IDs::PitchAlgoName, "guitar dist", nullptr);
    full.setProperty (IDs::Profile, "ALL", nullptr);
    full.setProperty (IDs::NoteStart, 0.25, nullptr);
    full.setProperty (IDs::ShowPitchbends, true, nullptr);
    full.setProperty (IDs::PlayAudio, false, nullptr);
    full.setProperty (IDs::AudioPlayVol, 1.5, nullptr);
    full.setProperty (IDs::AudioPlayPan, -0.5, nullptr);
    full.setProperty (IDs::PlayMidi, true, nullptr);
    full.setProperty (IDs::MidiVol, 0.5, nullptr);
    full.setProperty (IDs::MidiPan, 0.25, nullptr);
    // A number where a bool is expected; it is kept as it is, so the description shows "1.0"
    // without the "b".
    full.setProperty (IDs::NotesEdited, 1.0, nullptr);
    // Properties the model does not know are left out of the restored group.
    full.setProperty ("Unknown", 7, nullptr);
    stored.appendChild (full, nullptr);

    // Has nothing but a name, which shows how missing properties are filled in.
    juce::ValueTree sparse (IDs::PitchGroup);
    sparse.setProperty (IDs::GroupName, "reset", nullptr);
    stored.appendChild (sparse, nullptr);

    // Names whose thresholds must go back to the defaults. "RESET" matches the group "reset"
    // regardless of case, and "other" belongs to no group.
    const juce::StringArray reset { "RESET", "other" };
    clearLogs();
    model.RestoreGroups (stored, nullptr, &reset);

    // The stored list replaces the current one, so "gone" disappears.
    ASSERT_EQ (model.GetNumGroups(), 2);
    EXPECT_EQ (describe (tree.getChild (0)),
               "GroupName=KIT;StemDisplayName=Shown;ShowSpectrogram=1b;ShowNotes=0b;ShowMidi=0b;PitchAlgoName=drums;"
               "Profile=other;NoteStart=0.25;ShowPitchbends=1b;PlayAudio=0b;AudioPlayVol=1.5;AudioPlayPan=-0.5;"
               "PlayMidi=1b;MidiVol=0.5;MidiPan=0.25;NotesEdited=1.0;");
    // The display name falls back to the group name, and the missing sensitivity, gains, pans and
    // playback flags take the values of a new group. ShowSpectrogram, ShowMidi and ShowPitchbends
    // stay without a value and count as off.
    EXPECT_EQ (describe (tree.getChild (1)),
               "GroupName=reset;StemDisplayName=reset;ShowSpectrogram=;ShowNotes=0b;ShowMidi=;PitchAlgoName=drums;"
               "Profile=other;NoteStart=0.5;ShowPitchbends=;PlayAudio=1b;AudioPlayVol=1.0;AudioPlayPan=0.0;"
               "PlayMidi=0b;MidiVol=1.0;MidiPan=0.0;NotesEdited=0b;");
    EXPECT_TRUE (model.GetMidiEditMode());
    EXPECT_EQ (tree.getNumProperties(), 1);

    // Thresholds survive under the stored name for groups that exist and are not reset.
    EXPECT_EQ (model.GetDrumThresholds (0), own);
    EXPECT_EQ (model.GetDrumThresholds (1), PitchModel::getDefaultDrumThresholds());

    // The cleared thresholds come first, in the order and spelling of the reset list and even for
    // a name without a group; then the edit mode, then the groups. KIT reads "100" and "01":
    // spectrogram on, notes and midi layers off, audio off, midi playback on. "reset" still has
    // its old colour because its exact name was known.
    EXPECT_EQ (recorder.log, (Strings { "drumThresholdsCleared(RESET)", "drumThresholdsCleared(other)",
                                        "midiEditModeChanged(7,1.000,)",
                                        "groupAdded(KIT,Shown,FF99A3B6,100,drums,other,01,0.500,0.250,1.500,-0.500)",
                                        "groupAdded(reset,reset,FF010203,000,drums,other,10,1.000,0.000,1.000,0.000)" }));

    clearLogs();
    // Without a reset list, one notice with an empty track name takes the place of the notices per
    // track. The missing MidiEditMode counts as off.
    model.RestoreGroups (juce::ValueTree (IDs::PitchViewer));
    EXPECT_EQ (model.GetNumGroups(), 0);
    EXPECT_EQ (recorder.log, (Strings { "drumThresholdsCleared()", "midiEditModeChanged(7,0.000,)" }));
}

TEST_F (PitchModelTest, RestoringKeepsGainsAndPansWithinTheSettersLimits)
{
    // A damaged document's NaN or huge gain reached the mix unchecked.
    struct Case { const char* what; const juce::Identifier& property; double stored; float expected; };
    // Gains are held to 0 to 2 and pans to -1 to 1. NaN ends up at the lower limit, so it gives
    // silence for a gain but hard left for a pan.
    const Case cases[] = {
        { "audio gain NaN is 0", IDs::AudioPlayVol, std::nan (""), 0.0f },
        { "midi gain huge is 2", IDs::MidiVol, 1.0e30, 2.0f },
        { "audio pan NaN is -1", IDs::AudioPlayPan, std::nan (""), -1.0f },
        { "midi pan beyond the right is 1", IDs::MidiPan, 7.0, 1.0f },
        { "a value in range stays", IDs::MidiPan, -0.25, -0.25f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::ValueTree stored (IDs::PitchViewer);
        juce::ValueTree group (IDs::PitchGroup);
        group.setProperty (IDs::GroupName, "kit", nullptr);
        // Only the name and the property under test are stored, so the result cannot depend on
        // other values.
        group.setProperty (c.property, c.stored, nullptr);
        stored.appendChild (group, nullptr);

        model.RestoreGroups (stored);
        ASSERT_EQ (model.GetNumGroups(), 1);
        // Exact comparison works because 0, 2, -1, 1 and -0.25 have exact float representations.
        EXPECT_EQ (model.GetGroupFloat (0, c.property), c.expected);
    }
}

TEST_F (PitchModelTest, ARestoredSensitivityThatIsNotANumberTakesTheDefault)
{
    // A damaged document's NaN sensitivity was kept: the track could never be given another
    // one, and its regions were decoded again with every class at the highest threshold.
    struct Case { const char* what; double stored; float expected; };
    const Case cases[] = {
        { "not a number is the default", std::nan (""), 0.5f },
        { "a value in range stays", 0.25, 0.25f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::ValueTree stored (IDs::PitchViewer);
        juce::ValueTree group (IDs::PitchGroup);
        group.setProperty (IDs::GroupName, "kit", nullptr);
        group.setProperty (IDs::NoteStart, c.stored, nullptr);
        stored.appendChild (group, nullptr);

        model.RestoreGroups (stored);
        ASSERT_EQ (model.GetNumGroups(), 1);
        EXPECT_EQ (model.GetNoteStart (0), c.expected);

        // 0.4 differs from both restored values, so this is a real change in either case and shows
        // that the sensitivity can still be set after the restore.
        model.SetNoteStart (0, 0.4f, false);
        EXPECT_EQ (model.GetNoteStart (0), 0.4f);
    }
}

TEST_F (PitchModelTest, PropertySettersStoreClampAndNotifyOnlyOnChange)
{
    model.AddGroup ("kit", "Kit", juce::Colours::red);
    clearLogs();

    struct Case { const char* what; std::function<void()> edit; const char* property; const char* stored; Strings notifications; };
    // The cases share one group and depend on their order. The second is silent because the first
    // already stored 2.0, the equal and NaN sensitivities refer to the 0.75 stored before them,
    // and the last one still finds that first gain. Layer kinds 1, 2 and 3 act on notes, midi and
    // onsets; an unknown kind such as 9 changes the midi layer but is announced with its own
    // number. Two notices come without a change of value: hiding the note layer, and showing the
    // midi layer when midi playback starts.
    const Case cases[] = {
        { "midi gain clamps high", [&] { model.SetMidiVol (0, 3.0f); }, "MidiVol", "2.0", { "midiVolChanged(kit,2.000)" } },
        { "clamped to the same value", [&] { model.SetMidiVol (0, 2.5f); }, "MidiVol", "2.0", {} },
        { "audio gain NaN is 0", [&] { model.SetAudioPlayVol (0, std::nanf ("")); }, "AudioPlayVol", "0.0", { "audioPlayVolChanged(kit,0.000)" } },
        { "midi pan clamps low", [&] { model.SetMidiPan (0, -4.0f); }, "MidiPan", "-1.0", { "midiPanChanged(kit,-1.000)" } },
        { "audio pan NaN is -1", [&] { model.SetAudioPlayPan (0, std::nanf ("")); }, "AudioPlayPan", "-1.0", { "audioPlayPanChanged(kit,-1.000)" } },
        { "play audio unchanged", [&] { model.SetPlayAudio (0, true); }, "PlayAudio", "1", {} },
        { "play audio off", [&] { model.SetPlayAudio (0, false); }, "PlayAudio", "0", { "playAudioChanged(kit,0)" } },
        { "play midi shows the midi layer first", [&] { model.SetPlayMidi (0, true); }, "PlayMidi", "1",
          { "showLayerChanged(kit,2,1)", "playMidiChanged(kit,1)" } },
        { "pitch bends", [&] { model.SetShowPitchbends (0, true); }, "ShowPitchbends", "1", { "groupParameterChanged(kit,2,7,1.000,)" } },
        { "drums never show the note layer", [&] { model.SetShowLayer (0, 1, true); }, "ShowNotes", "0", {} },
        { "hiding the note layer notifies", [&] { model.SetShowLayer (0, 1, false); }, "ShowNotes", "0", { "showLayerChanged(kit,1,0)" } },
        { "onsets", [&] { model.SetShowLayer (0, 3, true); }, "ShowOnsets", "1", { "showLayerChanged(kit,3,1)" } },
        { "unknown kind acts on midi", [&] { model.SetShowLayer (0, 9, false); }, "ShowMidi", "0", { "showLayerChanged(kit,9,0)" } },
        { "sensitivity", [&] { model.SetNoteStart (0, 0.75f, false); }, "NoteStart", "0.75", { "groupParameterChanged(kit,2,1,0.750,)" } },
        { "equal sensitivity", [&] { model.SetNoteStart (0, 0.75f, true); }, "NoteStart", "0.75", {} },
        { "NaN sensitivity", [&] { model.SetNoteStart (0, std::nanf (""), true); }, "NoteStart", "0.75", {} },
        { "profile in capitals is the same", [&] { model.SetProfile (0, "GENERAL"); }, "Profile", "general", {} },
        { "profile", [&] { model.SetProfile (0, "Guitar Dist"); }, "Profile", "Guitar Dist",
          { "profileChanged(kit,guitar dist,0.300)", "groupParameterChanged(kit,2,1,0.300,)",
            "groupParameterChanged(kit,2,7,0.000,)", "groupParameterChanged(kit,2,6,0.000,Guitar Dist)" } },
        { "algorithm of a drums group", [&] { model.SetPitchAlgoName (0, "guitar dist", true); }, "PitchAlgoName", "drums", {} },
        { "out of range", [&] { model.SetMidiVol (1, 0.1f); model.SetPlayAudio (-1, true); model.SetShowLayer (4, 0, true); }, "MidiVol", "2.0", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Keeps one case's notifications out of the next comparison.
        clearLogs();
        c.edit();
        // Compared as text, so a gain reads "2.0" and a bool reads "1" or "0".
        EXPECT_EQ (tree.getChild (0)[c.property].toString(), juce::String (c.stored));
        EXPECT_EQ (recorder.log, c.notifications);
    }
}

TEST_F (PitchModelTest, AProfileChangeIsAnnouncedBeforeItIsStored)
{
    model.AddGroup ("kit", "Kit", juce::Colours::red);
    juce::String profileSeen;
    // Reads the stored profile while the model is still inside its notification, which is the only
    // moment at which the old value can be seen.
    recorder.onNotification = [&] (const std::string& line)
    {
        if (juce::String (line).startsWith ("profileChanged"))
            profileSeen = model.GetGroupString (0, IDs::Profile);
    };

    model.SetProfile (0, "grand piano");
    // A listener that needs the new profile has to take it from the notification's settings, as
    // the group still holds the old one at this point.
    EXPECT_EQ (profileSeen, "general");
    EXPECT_EQ (model.GetGroupString (0, IDs::Profile), "grand piano");
    // The profile brings its own sensitivity, which replaces the 0.5 the group started with.
    EXPECT_FLOAT_EQ (model.GetNoteStart (0), 0.65f);
}

TEST_F (PitchModelTest, RepairingAnotherAlgorithmResetsSensitivityAndInvalidates)
{
    addTrackWithRegions ("kit", { "r" });
    model.RegistryPutResults ({ "r", "kit", 1, 0 }, drumResults ({}));
    // The general property setters write a state that SetPitchAlgoName and SetShowLayer would
    // refuse on a drums group: another algorithm and a visible note layer.
    model.SetGroupString (0, IDs::PitchAlgoName, "guitar dist");
    model.SetGroupBool (0, IDs::ShowNotes, true);
    model.SetGroupFloat (0, IDs::NoteStart, 0.3f);
    // Drops what the setup logged, so the lists below hold the repair alone.
    clearLogs();

    // The requested name does not matter; the group ends up with "drums" in any case.
    model.SetPitchAlgoName (0, "anything", true);

    EXPECT_EQ (model.GetGroupString (0, IDs::PitchAlgoName), "drums");
    // Results made with the other algorithm are no longer valid and are dropped from the registry.
    EXPECT_EQ (model.GetResults ("kit|r"), nullptr);
    // The sensitivity goes from 0.3 back to 0.5 and the note layer is hidden before the algorithm
    // is announced; the midi layer is shown last.
    EXPECT_EQ (recorder.log, (Strings { "groupParameterChanged(kit,2,1,0.500,)", "showLayerChanged(kit,1,0)",
                                        "algoNameChanged(kit,drums)", "showLayerChanged(kit,2,1)" }));
    // A new analysis is requested for the track first and then for its region.
    EXPECT_EQ (controller.requests, (Strings { "analyseTrackNotes(kit)", "analyseRegionNotes(kit,r)" }));
}

TEST_F (PitchModelTest, GroupColoursChangeOnlyForKnownTracks)
{
    model.AddGroup ("kit", "Kit", juce::Colour (0xff010203));
    clearLogs();

    // Neither an unknown track nor the colour the group already has leads to a notification.
    model.SetGroupColour ("unknown", juce::Colours::green);
    model.SetGroupColour ("kit", juce::Colour (0xff010203));
    EXPECT_TRUE (recorder.log.empty());

    model.SetGroupColour ("kit", juce::Colour (0xff0a0b0c));
    EXPECT_EQ (model.GetGroupColour (0), juce::Colour (0xff0a0b0c));
    // The notice names no track, so a listener has to read the colours again to find what changed.
    EXPECT_EQ (recorder.log, (Strings { "groupColourChanged()" }));
}
