/*
 * Drives a NoteEditorHeader attached to a live editor with simulated mouse input, then reads back
 * what reached the note model, the settings and the disk. The fixture swaps the scene's own header
 * for the one under test and replaces alerts and file drags with lambdas that record them. A knob
 * turn goes either straight to the model's note start or, when the track's notes were edited,
 * through a question box first. Pending messages are dispatched after input so that queued work
 * has run before the checks. Layout arithmetic, help text and the info popup are tested without
 * the fixture.
 */
#include "NoteEditorTestKit.h"

#include "common/TestHome.h"
#include "drummapping/MappingStore.h"
#include "noteeditor/NoteEditorHeader.h"
#include "noteeditor/NoteEditorHelpText.h"

#include <cmath>
#include <unistd.h>

namespace zantic::test
{
namespace
{
    using Layout = NoteEditorHeader::Layout;
}

// Builds the header against the scene's editor, pitch model and keyboard, and shows the "kit"
// track in it. The editor holds a plain pointer to the header, so whoever destroys the header must
// first give the editor another one.
class NoteEditorHeaderTest  : public ::testing::Test
{
protected:
    NoteEditorHeaderTest()
    {
        scene.editor->SetMappingStore (&store, 0);
        // Records each alert as "title: message", so a test can check the title with startsWith
        // without a window opening.
        scene.editor->showAlert = [this] (const juce::String& t, const juce::String& m) { alerts.push_back (t + ": " + m); };
        header = std::make_unique<NoteEditorHeader> (*scene.editor, scene.pitchModel, scene.keyboard);
        header->setLookAndFeel (scene.lookAndFeel.get());
        header->showAlert = scene.editor->showAlert;
        // Returning true reports a started drag while nothing is handed to the operating system.
        header->GetDragSource().startExternalDrag = [this] (const juce::StringArray& files, juce::Component&)
        {
            drags.push_back (files);
            return true;
        };
        scene.editor->SetHeader (header.get());
        // At 450 pixels a drum track gets the tall layout, which needs 328; tests that want the
        // short one resize the header themselves.
        header->setBounds (0, 0, 146, 450);
        header->SetTrack ("kit");
        group = scene.pitchModel.FindGroup ("kit");
    }

    ~NoteEditorHeaderTest() override
    {
        // Open boxes go first, while the header that asked the question still exists. The editor
        // then gets the scene's header back before the member under test is destroyed.
        dismissModalComponents();
        scene.editor->SetHeader (&scene.header);
        // One test resets the header itself, so it may already be null here.
        if (header != nullptr)
            header->setLookAndFeel (nullptr);
    }

    /** Drags the knob vertically by dy pixels, as a user does. */
    void dragKnob (float dy)
    {
        // A negative dy moves up and raises the value. The way is covered in two steps, half and
        // then full, so the knob sees a movement in progress and not a single jump; the release is
        // at the last drag position and adds no further turn.
        auto& knob = header->GetSensitivityKnob();
        const auto centre = knob.getLocalBounds().getCentre().toFloat();
        scene.mouse.down (knob, centre);
        scene.mouse.drag (knob, centre.translated (0.0f, dy * 0.5f));
        scene.mouse.drag (knob, centre.translated (0.0f, dy));
        scene.mouse.up (knob, centre.translated (0.0f, dy));
        // Delivers what the gesture queued, so a question box can be looked up as soon as this
        // returns.
        dispatchPendingMessages();
    }

    // The declaration order matters: the store is built on this folder, and the header is built
    // from the scene. Destruction runs in reverse, so the header goes before the scene and the
    // store before its folder.
    ScopedTempFolder mappingFolder;
    DrumMidi::MappingStore store { mappingFolder.folder };
    NoteEditorScene scene;
    // Held by pointer so that a test can destroy the header in the middle of its run.
    std::unique_ptr<NoteEditorHeader> header;
    std::vector<juce::String> alerts;
    std::vector<juce::StringArray> drags;
    // Index of "kit" in the pitch model, also used as its child index in the scene's tree; -1
    // until the constructor has looked it up.
    int group = -1;
};

// Checks the pure layout function on both sides of the height where it changes form: 327 is short
// and 328 tall with the drum controls, 239 is short and 240 tall without them.
TEST (NoteEditorHeaderLayout, FollowsTheHeaderSizeAndTheDrumControls)
{
    struct Case { int w, h; bool drum; bool isShort; };
    const Case cases[] { { 146, 300, true, true }, { 146, 327, true, true }, { 146, 328, true, false },
                         { 146, 239, false, true }, { 146, 240, false, false }, { 146, 600, true, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h) + (c.drum ? " drum" : ""));
        // Both flags get the same value, so the mapping button and the compact toggle are laid out
        // together or not at all.
        const auto l = NoteEditorHeader::ComputeLayout (c.w, c.h, c.drum, c.drum);
        EXPECT_EQ (l.isShort, c.isShort);
        // The piano column is 58 pixels wide at the right edge: 146 - 58 = 88.
        EXPECT_EQ (l.piano, juce::Rectangle<int> (88, 0, 58, c.h));

        if (c.isShort)
        {
            // A separatorY of -1 means that no separator is drawn.
            EXPECT_EQ (l.separatorY, -1);
            EXPECT_EQ (l.dragSource.getX(), 8);
            EXPECT_EQ (l.dragSource.getWidth(), 34);
            // The two short buttons share the space left of the piano: 8 + 34 ends at 42, a gap of
            // 4 leads to 46, and 46 + 34 ends at 80, 8 pixels before the piano.
            EXPECT_EQ (l.saveMidi.getX(), 46);
            EXPECT_EQ (l.saveMidi.getWidth(), 34);
            EXPECT_EQ (l.dragSource.getY(), l.saveMidi.getY()) << "one row";
            EXPECT_GE (l.knob.getWidth(), 56);
            EXPECT_LE (l.knob.getWidth(), 72);
        }
        else
        {
            EXPECT_EQ (l.knob, juce::Rectangle<int> (4, l.knob.getY(), 80, 114));
            // The label lies inside the knob's rectangle: it starts 74 pixels down and ends at 92
            // of 114.
            EXPECT_EQ (l.knobLabel, juce::Rectangle<int> (4, l.knob.getY() + 74, 80, 18));
            EXPECT_GT (l.separatorY, l.saveMidi.getBottom());
            EXPECT_LT (l.separatorY, l.knob.getY());
            EXPECT_GT (l.saveMidi.getY(), l.dragSource.getBottom());
        }

        if (c.drum)
        {
            EXPECT_GT (l.mapping.getY(), l.saveMidi.getBottom());
            // The distance is taken from the knob's width, not its height, so it holds in both
            // forms: a knob 80 wide puts the toggle at least 120 below the knob's top, one 56 wide
            // at least 96.
            EXPECT_GE (l.compactDrums.getY(), l.knob.getY() + l.knob.getWidth() + 40);
            EXPECT_LE (l.compactDrums.getBottom(), c.h) << "the toggle stays inside the header";
        }
    }

    // At 50 pixels the header is narrower than the 58-pixel piano, so the piano takes the full
    // width and the controls shrink to zero width instead of getting negative sizes.
    const auto narrow = NoteEditorHeader::ComputeLayout (50, 400, true, true);
    EXPECT_EQ (narrow.piano, juce::Rectangle<int> (0, 0, 50, 400));

    for (const auto& r : { narrow.exportLabel, narrow.dragSource, narrow.saveMidi, narrow.mapping, narrow.knob, narrow.compactDrums })
        EXPECT_EQ (r.getWidth(), 0);
}

TEST_F (NoteEditorHeaderTest, TextsAndDrumControlsFollowTheLayoutAndTrack)
{
    EXPECT_TRUE (header->GetMappingButton().isVisible());
    EXPECT_TRUE (header->GetCompactDrumsButton().isVisible());
    // The toggle mirrors the editor's compact drum rows, which are on when the scene starts.
    EXPECT_TRUE (header->GetCompactDrumsButton().getToggleState());
    EXPECT_EQ (header->GetSaveMidiButton().getButtonText(), "Save MIDI");
    // The tall form shows no text on the drag source; "Drag" appears only after the resize below.
    EXPECT_EQ (header->GetDragSource().getText(), "");
    EXPECT_GE (header->GetSeparatorY(), 0);

    // 300 is below the 328 limit, so the same header switches to the short form with its shorter
    // texts.
    header->setSize (146, 300);
    EXPECT_EQ (header->GetSaveMidiButton().getButtonText(), "Save");
    EXPECT_EQ (header->GetDragSource().getText(), "Drag");
    EXPECT_EQ (header->GetSaveMidiButton().getBounds(), juce::Rectangle<int> (46, 32, 34, 26));
    EXPECT_EQ (header->GetSeparatorY(), -1);

    // triggerClick queues the click, so the editor changes only once messages are dispatched. The
    // toggle was on, so one click turns the compact rows off.
    header->GetCompactDrumsButton().triggerClick();
    dispatchPendingMessages();
    EXPECT_FALSE (scene.editor->GetCompactDrumRows());
}

TEST_F (NoteEditorHeaderTest, HidingTheMidiLayerDisablesExportAndKnob)
{
    // Hiding the layer of a track that is not shown must leave this header's controls enabled, so
    // that case is checked first.
    scene.pitchModel.AddGroup ("other", "Other", juce::Colours::red);
    scene.pitchModel.SetShowLayer (scene.pitchModel.FindGroup ("other"), 2, false);
    EXPECT_TRUE (header->GetDragSource().isEnabled());

    // Layer number 2 is the MIDI layer in SetShowLayer. Hiding it for the shown track disables
    // export and the knob together, and showing it again enables the knob.
    scene.pitchModel.SetShowLayer (group, 2, false);
    EXPECT_FALSE (header->GetDragSource().isEnabled());
    EXPECT_FALSE (header->GetSaveMidiButton().isEnabled());
    EXPECT_FALSE (header->GetSensitivityKnob().isEnabled());

    scene.mouse.down (header->GetDragSource(), { 10.0f, 10.0f });
    scene.mouse.up (header->GetDragSource(), { 10.0f, 10.0f });
    EXPECT_TRUE (drags.empty()) << "a disabled source ignores presses";

    scene.pitchModel.SetShowLayer (group, 2, true);
    EXPECT_TRUE (header->GetSensitivityKnob().isEnabled());
}

TEST_F (NoteEditorHeaderTest, AnUneditedDrumTrackFollowsTheKnobAtOnce)
{
    auto& knob = header->GetSensitivityKnob();
    EXPECT_EQ (knob.getMinimum(), 0.0);
    EXPECT_EQ (knob.getMaximum(), 1.0);
    // The model stores a float and the knob a double, so the knob's value is narrowed before the
    // comparison.
    EXPECT_FLOAT_EQ ((float) knob.getValue(), scene.pitchModel.GetNoteStart (group));

    // With no edited notes there is nothing to lose: the turn reaches the model within the gesture
    // and no box may appear.
    dragKnob (-60.0f);
    EXPECT_GT (knob.getValue(), 0.5);
    EXPECT_FLOAT_EQ (scene.pitchModel.GetNoteStart (group), (float) knob.getValue());
    EXPECT_EQ (findAlertWindow(), nullptr);

    scene.mouse.doubleClick (knob, knob.getLocalBounds().getCentre().toFloat());
    dispatchPendingMessages();
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.5);
    EXPECT_FLOAT_EQ (scene.pitchModel.GetNoteStart (group), 0.5f);
}

// Checks which default a double-click restores. A melodic track uses the default of its own
// profile, while a drum track stays at 0.5 whatever profile is set on it or on another track.
TEST_F (NoteEditorHeaderTest, DoubleClickReturnsToTheShownTracksOwnDefault)
{
    // Every track the model makes is a drum track: a melodic one comes only from stored state.
    scene.pitchModel.AddGroup ("other", "Other", juce::Colours::red);
    const auto other = scene.pitchModel.FindGroup ("other");
    // A ValueTree is a handle to shared data, so properties set on this copy change the scene's
    // own tree.
    auto kitState = scene.tree.getChild (group);
    auto& knob = header->GetSensitivityKnob();

    struct Case { const char* what; bool melodic; bool changeOwnProfile; const char* newProfile; double expected; };
    const Case cases[] {
        { "melodic: its profile's default, not its algorithm's (0.6)", true,  true,  nullptr,       0.65 },
        { "melodic: follows a change of its own profile",               true,  true,  "guitar dist", 0.3 },
        { "melodic: another track's profile leaves it alone",           true,  false, "guitar dist", 0.65 },
        { "drum: its own profile changing keeps the drum default",      false, true,  "grand piano", 0.5 },
        { "drum: another track's profile leaves it alone",              false, false, "guitar dist", 0.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case rewrites the algorithm and both profiles, because the case before may have
        // changed them.
        kitState.setProperty (IDs::PitchAlgoName, c.melodic ? "grand piano" : "drums", nullptr);
        kitState.setProperty (IDs::Profile, c.melodic ? "grand piano" : "general", nullptr);
        scene.tree.getChild (other).setProperty (IDs::Profile, "general", nullptr);
        header->SetTrack ("kit");

        if (c.newProfile != nullptr)
            scene.pitchModel.SetProfile (c.changeOwnProfile ? group : other, c.newProfile);

        // Turns the knob away from the expected value, so the double-click has something to
        // restore. A knob at 0.65 with 0.3 expected is dragged up, one at 0.3 with 0.65 expected
        // is dragged down, and one already on the expected value goes up.
        dragKnob (knob.getValue() < c.expected ? 60.0f : -60.0f);
        ASSERT_GT (std::abs (knob.getValue() - c.expected), 0.05) << "the knob moved away first";

        // Off the drag's press point: the next case's press must not count as a third click.
        scene.mouse.doubleClick (knob, knob.getLocalBounds().getCentre().toFloat().translated (3.0f, 3.0f));
        dispatchPendingMessages();
        EXPECT_NEAR (knob.getValue(), c.expected, 1.0e-6);
        EXPECT_NEAR (scene.pitchModel.GetNoteStart (group), c.expected, 1.0e-6);
    }
}

TEST_F (NoteEditorHeaderTest, AnEditedDrumTrackAsksBeforeReplacingNotes)
{
    auto& knob = header->GetSensitivityKnob();
    // Marking the notes as edited is what makes the next knob turn ask before it decodes again.
    scene.pitchModel.SetNotesEdited (group, true);
    const auto stored = scene.pitchModel.GetNoteStart (group);
    const auto notesBefore = scene.layer ("r1")->GetNotes()->notes.size();

    dragKnob (-60.0f);
    auto* box = findAlertWindow();
    ASSERT_NE (box, nullptr);
    // The title becomes the component name of a juce::AlertWindow, so getName returns the question
    // itself.
    EXPECT_EQ (box->getName(), "Are you sure you want to generate new Notes for this track?") << "not the track's internal key";
    // While the box is open the knob has gone back to the stored value, so what it shows still
    // matches the model.
    EXPECT_FLOAT_EQ ((float) knob.getValue(), stored) << "the knob waits for the answer";
    NoteEditorScene::snapshot (*box, "header", "regenerate-question");

    ASSERT_TRUE (clickButton (*box, "No"));
    EXPECT_FLOAT_EQ ((float) knob.getValue(), stored);
    EXPECT_FLOAT_EQ (scene.pitchModel.GetNoteStart (group), stored);
    // "No" must leave three things alone: the note start, the edited mark and the notes.
    EXPECT_TRUE (scene.pitchModel.GetNotesEdited (group));
    EXPECT_EQ (scene.layer ("r1")->GetNotes()->notes.size(), notesBefore);

    dragKnob (-60.0f);
    box = findAlertWindow();
    ASSERT_NE (box, nullptr);
    ASSERT_TRUE (clickButton (*box, "Yes"));
    EXPECT_GT (scene.pitchModel.GetNoteStart (group), stored);
    EXPECT_FLOAT_EQ ((float) knob.getValue(), scene.pitchModel.GetNoteStart (group));
    // "Yes" stores the new start and decodes again, which replaces the edited notes and so clears
    // the mark.
    EXPECT_FALSE (scene.pitchModel.GetNotesEdited (group)) << "re-decoded";
}

TEST_F (NoteEditorHeaderTest, ADragOverAnEditedTrackAsksOneQuestion)
{
    // A 7-pixel turn once stacked a question per pixel, each needing its own "No".
    auto& knob = header->GetSensitivityKnob();
    scene.pitchModel.SetNotesEdited (group, true);
    const auto stored = scene.pitchModel.GetNoteStart (group);

    int boxesSeen = 0;
    // Walks the desktop's top-level components and marks each alert box it counts. Without the
    // mark, a box that stays open over several calls would be counted once per call.
    const auto countNewBoxes = [&boxesSeen]
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* box = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)); box != nullptr && ! box->getProperties().contains ("seen"))
            {
                box->getProperties().set ("seen", true);
                ++boxesSeen;
            }
    };

    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    scene.mouse.down (knob, centre);

    for (int pixel = 1; pixel <= 7; ++pixel)
    {
        scene.mouse.drag (knob, centre.translated (0.0f, (float) -pixel));
        // Dispatching after each pixel gives a queued box the chance to open before the next
        // movement, as it would with a real, slow drag.
        dispatchPendingMessages();
        countNewBoxes();
    }

    scene.mouse.up (knob, centre.translated (0.0f, -7.0f));
    dispatchPendingMessages();
    countNewBoxes();

    EXPECT_EQ (boxesSeen, 1);
    EXPECT_FLOAT_EQ ((float) knob.getValue(), stored);

    auto* box = findAlertWindow();
    ASSERT_NE (box, nullptr);
    ASSERT_TRUE (clickButton (*box, "No"));
    dispatchPendingMessages();
    EXPECT_EQ (findAlertWindow(), nullptr) << "one No answers the whole turn";
    EXPECT_FLOAT_EQ (scene.pitchModel.GetNoteStart (group), stored);
    EXPECT_TRUE (scene.pitchModel.GetNotesEdited (group));

    SCOPED_TRACE ("the next turn is a new gesture and asks again");
    dragKnob (-60.0f);
    box = findAlertWindow();
    ASSERT_NE (box, nullptr);
    // The missing mark proves that this is a new box and not the one answered above.
    EXPECT_FALSE (box->getProperties().contains ("seen"));
    ASSERT_TRUE (clickButton (*box, "Yes"));
    EXPECT_GT (scene.pitchModel.GetNoteStart (group), stored);
}

TEST_F (NoteEditorHeaderTest, AYesAfterATrackSwitchStoresForTheFirstTrackOnly)
{
    // Region keys are the track key, a bar and the region name; the second track reuses the region
    // name "r1" under its own key.
    scene.controller.regionKeys["kit2"] = { "kit2|r1" };
    scene.pitchModel.AddGroup ("kit2", "Kit 2", juce::Colours::green);
    scene.pitchModel.SetResults ({ "r1", "kit2", 1, 0 }, makeDrumResults ({ { 1.0f, 36 } }, 0.0, 8.0), PitchModel::restoredResults);
    const auto second = scene.pitchModel.FindGroup ("kit2");
    scene.pitchModel.SetNotesEdited (group, true);
    const auto secondStored = scene.pitchModel.GetNoteStart (second);

    dragKnob (-60.0f);
    auto* box = findAlertWindow();
    ASSERT_NE (box, nullptr);
    // The track changes while the question is still open, so the answer has to carry the track it
    // was asked for and not the one now shown.
    header->SetTrack ("kit2");
    // Read after the switch, so this is the second track's value, which the late "Yes" must not
    // move.
    const auto shown = header->GetSensitivityKnob().getValue();
    ASSERT_TRUE (clickButton (*box, "Yes"));

    EXPECT_GT (scene.pitchModel.GetNoteStart (group), 0.5f);
    EXPECT_FLOAT_EQ (scene.pitchModel.GetNoteStart (second), secondStored);
    EXPECT_EQ (header->GetSensitivityKnob().getValue(), shown) << "the knob shows the second track";
}

TEST_F (NoteEditorHeaderTest, AHeaderDestroyedWithTheQuestionOpenIsNeverCalledBack)
{
    scene.pitchModel.SetNotesEdited (group, true);
    const auto stored = scene.pitchModel.GetNoteStart (group);
    dragKnob (-60.0f);
    ASSERT_NE (findAlertWindow(), nullptr);

    // The same order as in the fixture's destructor: the editor lets go of the header before it is
    // destroyed.
    scene.editor->SetHeader (&scene.header);
    header->setLookAndFeel (nullptr);
    header.reset();
    dispatchPendingMessages();
    EXPECT_EQ (findAlertWindow(), nullptr) << "the box went with the header";
    dismissModalComponents (1);
    EXPECT_FLOAT_EQ (scene.pitchModel.GetNoteStart (group), stored);
}

TEST_F (NoteEditorHeaderTest, SaveMidiWritesTheChosenFileAndRemembersItsFolder)
{
    ScopedTempFolder chosenFolder;
    juce::File proposed, toChoose = chosenFolder.folder.getChildFile ("mine.mid");
    // Replaces the file dialog: notes the proposed file and answers at once. toChoose is captured
    // by reference, so the test can change the answer between two saves.
    header->chooseSaveFile = [&] (const juce::File& start, std::function<void (const juce::File&)> done)
    {
        proposed = start;
        done (toChoose);
    };
    // With no remembered folder, the proposal falls back to the user's documents folder.
    scene.settings.midiExportFolder = {};

    header->GetSaveMidiButton().triggerClick();
    dispatchPendingMessages();
    EXPECT_EQ (proposed, juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Zantic.midi"));
    EXPECT_TRUE (toChoose.existsAsFile());
    EXPECT_EQ (scene.settings.midiExportFolder, chosenFolder.folder.getFullPathName());

    // An empty File stands for a cancelled dialog.
    toChoose = juce::File();
    const auto remembered = scene.settings.midiExportFolder;
    header->GetSaveMidiButton().triggerClick();
    dispatchPendingMessages();
    EXPECT_EQ (proposed, chosenFolder.folder.getChildFile ("Zantic.midi"));
    EXPECT_EQ (scene.settings.midiExportFolder, remembered) << "cancel changes nothing";
    EXPECT_EQ (chosenFolder.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // A press on the drag source writes the same bytes to the per-process file and drags it.
    scene.mouse.down (header->GetDragSource(), { 10.0f, 10.0f });
    scene.mouse.up (header->GetDragSource(), { 10.0f, 10.0f });
    // Stops the test here if no drag was recorded, since the next line indexes the list.
    ASSERT_EQ (drags.size(), 1u);
    const juce::File dragged (drags[0][0]);
    EXPECT_EQ (dragged.getFileName(), "Zantic_export.mid");
    EXPECT_EQ (dragged.getParentDirectory().getFileName(), "ZanticDrums-" + juce::String (::getpid()));
    juce::MemoryBlock a, b;
    // Nothing was edited between the save and the drag, so both exports must hold identical bytes.
    chosenFolder.folder.getChildFile ("mine.mid").loadFileAsData (a);
    dragged.loadFileAsData (b);
    EXPECT_TRUE (a == b);
}

TEST_F (NoteEditorHeaderTest, AFailedDragExportStartsNoDrag)
{
    juce::File dragFile;
    ASSERT_TRUE (NoteEditor::PrepareDragExportFile (dragFile).wasOk());
    // A directory under the export's own name makes it impossible to write the file.
    dragFile.deleteFile();
    ASSERT_TRUE (dragFile.createDirectory().wasOk());

    scene.mouse.down (header->GetDragSource(), { 10.0f, 10.0f });
    scene.mouse.up (header->GetDragSource(), { 10.0f, 10.0f });
    // Removed before the checks, because a failing ASSERT returns at once and the directory would
    // then block later exports of this process, which use the same path.
    dragFile.deleteRecursively();

    EXPECT_TRUE (drags.empty());
    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_TRUE (alerts[0].startsWith ("MIDI Export Failed: ")) << alerts[0];
}

TEST_F (NoteEditorHeaderTest, SnapshotsOfBothLayoutsAndTheHelp)
{
    struct Case { const char* name; int height; bool drum; };
    // A height of 300 appears twice on purpose: it is short with the drum controls, which need
    // 328, and tall without them, where 240 is enough.
    const Case cases[] { { "tall-drum", 450, true }, { "short-drum", 300, true }, { "tall-other", 300, false }, { "short-other", 220, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Every track the model makes is a drum track: a melodic one only shows without the drum controls.
        header->GetMappingButton().setVisible (c.drum);
        header->GetCompactDrumsButton().setVisible (c.drum);
        header->setSize (146, c.height);
        // setSize does not call resized when the size stays the same, as between the two 300-pixel
        // cases, so the layout is redone by hand after the visibility changed.
        header->resized();
        const auto image = NoteEditorScene::snapshot (*header, "header", c.name);
        const auto drag = header->GetDragSource().getBounds();
        EXPECT_TRUE (near (pixelAt (image, drag.getX() + 3, drag.getCentreY()), header->GetDragSource().GetFillColour(), 8));
        // The pixel near the bottom left corner serves as the background colour; more than 50
        // differing pixels show that the knob was drawn.
        EXPECT_GT (countPixels (image, header->GetSensitivityKnob().getBounds(), differsFrom (pixelAt (image, 2, c.height - 2))), 50);
    }

    auto help = header->GetInfoButton().CreateInfoWindow();
    help->setLookAndFeel (scene.lookAndFeel.get());
    EXPECT_LE (help->getWidth(), 410);
    EXPECT_GT (help->getHeight(), 100);
    NoteEditorScene::snapshot (*help, "header", "help");
    help->setLookAndFeel (nullptr);
}

TEST (NoteEditorHelpText, TheWheelRowsFollowTheSetting)
{
    juce::Component colours;
    // The number is the wheel action: 1 scrolls with the plain wheel and zooms with Shift, 0 swaps
    // the two. The bare component only supplies the colours.
    const auto scrolling = NoteEditorHelpText (colours, 1).getText();
    const auto zooming = NoteEditorHelpText (colours, 0).getText();

    EXPECT_TRUE (scrolling.contains ("Scroll horizontally: mouse-wheel\n"));
    EXPECT_TRUE (scrolling.contains ("Zoom horizontally (time): Shift + mouse-wheel; Shift + pinch\n"));
    EXPECT_TRUE (zooming.contains ("Scroll horizontally: Shift + mouse-wheel\n"));
    EXPECT_TRUE (zooming.contains ("Zoom horizontally (time): mouse-wheel; Shift + pinch\n"));
    EXPECT_TRUE (scrolling.contains ("  + Constrain time when dragging: Ctrl/Command + drag notes\n\n"));
    EXPECT_TRUE (scrolling.endsWith ("Keys the editor does not keep, such as Space, go on to your host; the help page of the "
                                     "toolbar lists those it keeps."));
}

TEST (InfoButton, KeepsItsTextAndSizesThePopup)
{
    InfoButton button ("First");
    // An empty text is ignored, so the button keeps "First".
    button.SetInfoText ({});
    EXPECT_EQ (button.GetInfoText(), "First");

    InfoButton empty;
    const auto window = empty.CreateInfoWindow();
    // Without text only the window's margins remain, 20 by 16 pixels.
    EXPECT_EQ (window->getWidth(), 20);
    EXPECT_EQ (window->getHeight(), 16);

    button.infoProvider = []
    {
        juce::AttributedString s;
        // 80 repeats of 15 characters give 1200, far more than one line holds, so the text has to
        // wrap.
        s.append (juce::String::repeatedString ("wrapping words ", 80), juce::Font (15.0f));
        return s;
    };
    const auto wide = button.CreateInfoWindow();
    EXPECT_LE (wide->getWidth(), 410);
    EXPECT_GT (wide->getHeight(), 60) << "wrapped at 400 pixels";
}
} // namespace zantic::test
