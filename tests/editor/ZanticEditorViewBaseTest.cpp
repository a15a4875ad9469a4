/*
 * Exercises ZanticEditorViewBase on its own: command table, key handling, snap and range storage,
 * the analysis question and the dialogs. BaseOnlyView fills the base's virtual methods with little
 * more than stubs and puts a recording note row where a workspace would be. build() creates it
 * from services the fixture owns, after which a test sends commands through perform(), the command
 * manager or a key press. Results are read from the recorded note row calls, the fake controller's
 * requests, the ui tree, the settings and the windows on the desktop.
 */
#include "editor/ZanticEditorViewBase.h"

#include "editor/AboutWindow.h"
#include "editor/EditorRangeText.h"

#include "common/RecordingNoteRow.h"
#include "common/TestHome.h"
#include "common/UiTestKit.h"
#include "core/AppSettings.h"
#include "model/Identifiers.h"
#include "model/PitchModelFixture.h"
#include "model/SongModelNonAra.h"
#include "lookandfeel/SharedLookAndFeel.h"
#include "lookandfeel/ZanticLookAndFeel.h"
#include "noteeditor/NoteRow.h"

#include <gtest/gtest.h>

using namespace zantic::test;

namespace
{
namespace Std = juce::StandardApplicationCommandIDs;
using Base = ZanticEditorViewBase;

/** The base with a recording note row in place of a workspace: only what the base itself does. */
struct BaseOnlyView  : ZanticEditorViewBase
{
    BaseOnlyView (const Services& s, bool ara, SongDataModel& song, NoteRowCalls& calls)
        : ZanticEditorViewBase (s, ara)
    {
        songModel = &song;
        // The recorder's factory is called at once with services that come from the base, which is
        // possible here because the base is fully constructed before this body runs.
        row = makeRecordingNoteRow (calls) (NoteRowServices { playHead, pitchModel, viewModel, song, appSettings,
                                                              commandManager, undoManager, keyboardState, ara });
        addAndMakeVisible (row.editor->GetComponent());
        setupToolbar();
        registerCommands();
        playHead.addListener (this);
    }

    // The play head belongs to the fixture and outlives the view; left registered, the view would
    // be called after its destruction.
    ~BaseOnlyView() override   { playHead.removeListener (this); }

    void restoreState() override                            { restoreSnapChoice(); restoreVisibleRanges(); }
    // Stores the key without loading anything, then tells the command manager that enabled states
    // may have changed, since they depend on the key.
    void setEditingTrack (const juce::String& key) override { editingTrack = key; commandManager.commandStatusChanged(); }
    void applyColourSettings() override {}
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}
    NoteRowEditor* getNoteEditor() override                { return row.editor.get(); }

    void resized() override
    {
        // getLocalBounds() returns a copy, so taking 56 here does not shorten the rectangle on the
        // next line, which trims the same 56 itself. At a height of 600 the note row gets 544.
        toolbar.setBounds (getLocalBounds().removeFromTop (56));
        row.editor->GetComponent().setBounds (getLocalBounds().withTrimmedTop (56));
    }

    NoteRow row;
};
} // namespace

class ZanticEditorViewBaseTest  : public ::testing::Test
{
protected:
    ZanticEditorViewBaseTest()
    {
        pitchModel.SetDocControllerCallbacks (&controller);
    }

    ~ZanticEditorViewBaseTest() override
    {
        // The view refers to the play head, the models and the recorder, so it goes while they
        // still exist. Being declared last gives the same order; the reset keeps it even if a
        // member is added below.
        view.reset();
    }

    BaseOnlyView& build (bool ara = false)
    {
        const Base::Services services { ui, playHead, pitchModel, keyboard, settings, *laf };
        // The new view is constructed before the assignment destroys an earlier one, so a test
        // that builds twice resets the old view first to avoid having two alive at once.
        view = std::make_unique<BaseOnlyView> (services, ara, song, calls);
        // Takes the place of opening a browser, so the web commands can run in a test and leave
        // their target behind.
        view->openUrl = [this] (const juce::URL& url) { openedUrls.add (url.toString (false)); };
        view->setBounds (0, 0, 1024, 600);
        return *view;
    }

    // Asks the view afresh with an empty info, so the name and flags reflect the state at this
    // moment.
    juce::ApplicationCommandInfo describe (juce::CommandID id)
    {
        juce::ApplicationCommandInfo info (id);
        view->getCommandInfo (id, info);
        return info;
    }

    // Goes through the key mappings as a typed key would. The result is false both for a key
    // without a command and for a command that is disabled at the time.
    bool pressKey (const juce::KeyPress& key)
    {
        return view->getCommandManager().getKeyMappings()->keyPressed (key, view.get());
    }

    std::shared_ptr<ZanticLookAndFeel> laf = GetSharedLookAndFeel();
    AppSettings settings;
    SongModelNonAra song;
    FakeController controller;
    PitchModel pitchModel { juce::ValueTree (IDs::PitchViewer) };
    juce::MidiKeyboardState keyboard;
    // A ValueTree is a handle to shared data, so the properties the view writes can be read back
    // here.
    juce::ValueTree ui { "ui" };
    PlayHeadState playHead;
    NoteRowCalls calls;
    juce::StringArray openedUrls;
    // Counted while the fixture is being built, before a view exists, so a test can tell its own
    // windows from those already there.
    const int desktopComponentsBefore = juce::Desktop::getInstance().getNumComponents();
    std::unique_ptr<BaseOnlyView> view;
};

//==============================================================================
TEST_F (ZanticEditorViewBaseTest, CommandTableNamesKeysAndStatesWithAndWithoutATrack)
{
    build();
    // Changes nothing; it puts a named transaction on the undo stack, and that name then shows in
    // the Undo command. The undo manager takes ownership of the action.
    struct NoEdit  : juce::UndoableAction
    {
        bool perform() override   { return true; }
        bool undo() override      { return true; }
    };
    view->getUndoManager().perform (new NoEdit(), "Move Notes");
    const auto ctrl = juce::ModifierKeys::commandModifier, shift = juce::ModifierKeys::shiftModifier;

    struct Case
    {
        juce::CommandID id;
        const char* name;
        juce::KeyPress key;   // the default key, or none
        bool enabledWithout, enabledWith;
    };

    // Undo is off without a track although an action is waiting. Redo has nothing to name, so its
    // text ends after the space. Cut, copy and delete stay off even with a track because no note
    // is selected.
    const Case cases[] = {
        { Base::analyzeCommand, "Analyze", {}, false, true },
        { Base::aboutCommand, "About Zantic Drums", {}, true, true },
        { Base::settingsCommand, "Settings...", juce::KeyPress ('s', ctrl | shift, 0), true, true },
        { Base::documentationCommand, "Documentation", {}, true, true },
        { Base::websiteCommand, "Goto website", {}, true, true },
        { Base::toggleLoopCommand, "Toggle Loop", juce::KeyPress ('l'), true, true },
        { Base::followSelectionCommand, "Selection", {}, true, true },
        { Base::scrollLeftCommand, "Scroll left", juce::KeyPress (juce::KeyPress::leftKey), false, true },
        { Base::scrollRightCommand, "Scroll right", juce::KeyPress (juce::KeyPress::rightKey), false, true },
        { Base::zoomInCommand, "Zoom in", juce::KeyPress (juce::KeyPress::upKey), false, true },
        { Base::zoomOutCommand, "Zoom out", juce::KeyPress (juce::KeyPress::downKey), false, true },
        { Std::undo, "Undo Move Notes", juce::KeyPress ('z', ctrl, 0), false, true },
        { Std::redo, "Redo ", juce::KeyPress ('z', ctrl | shift, 0), false, false },
        { Std::cut, "Cut", juce::KeyPress ('x', ctrl, 0), false, false },
        { Std::copy, "Copy", juce::KeyPress ('c', ctrl, 0), false, false },
        { Std::paste, "Paste", juce::KeyPress ('v', ctrl, 0), false, false },
        { Std::del, "Delete", {}, false, false },
        { Std::selectAll, "Select All", juce::KeyPress ('a', ctrl, 0), false, false },
    };

    auto* keys = view->getCommandManager().getKeyMappings();

    for (const auto& withTrack : { false, true })
    {
        view->setEditingTrack (withTrack ? "kit" : "");

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + (withTrack ? " with a track" : " without a track"));
            const auto info = describe (c.id);
            EXPECT_EQ (info.shortName, c.name);
            EXPECT_EQ ((info.flags & juce::ApplicationCommandInfo::isDisabled) == 0, withTrack ? c.enabledWith : c.enabledWithout);
            EXPECT_EQ ((info.flags & juce::ApplicationCommandInfo::isTicked) != 0, c.id == Base::followSelectionCommand);

            // Exactly one key where the table gives one and none elsewhere, so a stray second
            // mapping fails as well.
            const auto mapped = keys->getKeyPressesAssignedToCommand (c.id);
            EXPECT_EQ (mapped.size(), c.key.isValid() ? 1 : 0);

            if (c.key.isValid() && ! mapped.isEmpty())
            {
                EXPECT_EQ (mapped[0], c.key);
            }
        }
    }

    {
        SCOPED_TRACE ("\"<None>\" names a track for the view rows but not for editing");
        view->setEditingTrack ("<None>");
        EXPECT_EQ (describe (Base::zoomInCommand).flags & juce::ApplicationCommandInfo::isDisabled, 0);
        // The Move Notes action is still there to undo, so it is the track key that disables the
        // command.
        EXPECT_NE (describe (Std::undo).flags & juce::ApplicationCommandInfo::isDisabled, 0);
    }
    {
        SCOPED_TRACE ("the follow tick follows the flag; ids outside the table are not handled");
        view->perform (juce::ApplicationCommandTarget::InvocationInfo (Base::followSelectionCommand));
        EXPECT_TRUE (view->getFollowDawSelection());   // the base keeps it: only the ARA view follows
        // False tells the dispatcher that this target did not handle the command, so that it can
        // try another.
        EXPECT_FALSE (view->perform (juce::ApplicationCommandTarget::InvocationInfo (Std::deselectAll)));
        EXPECT_FALSE (view->perform (juce::ApplicationCommandTarget::InvocationInfo (0x302203)));
    }
}

TEST_F (ZanticEditorViewBaseTest, KeysOfEveryCommandAndOfTheNoteLayerAreKeptWhetherOrNotTheyActNow)
{
    // A key the view does not keep goes to the host: a disabled command's key would act there,
    // a Ctrl+Z with nothing to undo in the notes undoing the host's session.
    build();
    const auto ctrl = juce::ModifierKeys::commandModifier, shift = juce::ModifierKeys::shiftModifier;
    using K = juce::KeyPress;

    struct Case
    {
        const char* what;
        juce::KeyPress key;
        bool kept;
    };

    // The match includes modifiers: Ctrl+Shift+S is kept but Ctrl+S is not, Delete but not
    // Shift+Delete. Delete and Backspace are kept although the delete command has no key mapping
    // of its own.
    const Case cases[] = {
        { "undo", K ('z', ctrl, 0), true },
        { "redo", K ('z', ctrl | shift, 0), true },
        { "cut", K ('x', ctrl, 0), true },
        { "copy", K ('c', ctrl, 0), true },
        { "paste, never enabled", K ('v', ctrl, 0), true },
        { "select all", K ('a', ctrl, 0), true },
        { "settings", K ('s', ctrl | shift, 0), true },
        { "loop", K ('l'), true },
        { "scroll left", K (K::leftKey), true },
        { "scroll right", K (K::rightKey), true },
        { "zoom in", K (K::upKey), true },
        { "zoom out", K (K::downKey), true },
        { "Delete", K (K::deleteKey), true },
        { "Backspace", K (K::backspaceKey), true },
        { "Ctrl+D", K ('d', ctrl, 0), true },
        { "Ctrl+Shift+Left", K (K::leftKey, ctrl | shift, 0), true },
        { "Ctrl+Shift+Down", K (K::downKey, ctrl | shift, 0), true },
        { "Escape", K (K::escapeKey), true },
        { "Space", K (' '), false },
        { "a letter of no command", K ('w'), false },
        { "Ctrl with a letter of no command", K ('s', ctrl, 0), false },
        { "Home", K (K::homeKey), false },
        { "Shift+Delete", K (K::deleteKey, shift, 0), false },
        { "Return", K (K::returnKey), false },
    };

    // One expected value serves both passes, because the answer must not depend on whether the
    // commands are enabled.
    for (const auto& withTrack : { false, true })
    {
        view->setEditingTrack (withTrack ? "kit" : "");

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + (withTrack ? " with a track" : " without a track"));
            EXPECT_EQ (view->keepsKey (c.key), c.kept);
        }
    }
}

TEST_F (ZanticEditorViewBaseTest, UpArrowZoomsToFourFifthsOnlyWithATrack)
{
    build();
    auto& model = view->getViewModel();
    // A song of 100 s leaves room on both sides of a 50 s view: in to 50 * 4 / 5 = 40, and out
    // again from there.
    model.SetSongRange ({ 0.0, 100.0 });
    model.SetVisibleRange (0.0, 50.0);

    EXPECT_FALSE (pressKey (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_DOUBLE_EQ (model.GetVisibleLength(), 50.0);

    view->setEditingTrack ("kit");
    EXPECT_TRUE (pressKey (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_NEAR (model.GetVisibleLength(), 40.0, 1.0e-9);
    EXPECT_TRUE (pressKey (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_GT (model.GetVisibleLength(), 40.0);
}

TEST_F (ZanticEditorViewBaseTest, IdsTheNoteEditorClaimsReachItsNoteRow)
{
    build();
    view->setEditingTrack ("kit");
    // Undo and delete are also in the view's own table; claimed here, they must go to the row and
    // nowhere else.
    calls.claimedCommands = { 0x302205, 0x302226, Std::undo, Std::del };
    calls.clear();

    struct Case { const char* what; juce::CommandID id; const char* expectedCall; };
    const Case cases[] = {
        { "a note-editor id", 0x302205, "PerformCommand 0x302205" },
        { "compact drums", 0x302226, "PerformCommand 0x302226" },
        { "undo claimed by an active layer", Std::undo, "PerformCommand 0x1008" },
        { "delete claimed by an active layer", Std::del, "PerformCommand 0x1002" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        calls.clear();
        // A name in this form comes from the row. Had the view's table answered, the name for undo
        // would begin with Undo.
        EXPECT_EQ (describe (c.id).shortName, "Row 0x" + juce::String::toHexString ((int) c.id));
        EXPECT_TRUE (view->perform (juce::ApplicationCommandTarget::InvocationInfo (c.id)));
        // Comparing the whole list also shows that no second route, such as the row's
        // PerformUndoRedo, ran beside the claimed one.
        EXPECT_EQ (calls.calls, std::vector<juce::String> { c.expectedCall });
    }

    {
        SCOPED_TRACE ("unclaimed undo and redo go to the note editor's undo, select all to its layer");
        calls.claimedCommands.clear();
        calls.clear();
        calls.activeNoteLayerKey = "kit|r1:midi";
        view->perform (juce::ApplicationCommandTarget::InvocationInfo (Std::undo));
        view->perform (juce::ApplicationCommandTarget::InvocationInfo (Std::redo));
        EXPECT_TRUE (view->perform (juce::ApplicationCommandTarget::InvocationInfo (Std::selectAll)));
        EXPECT_EQ (calls.calls, (std::vector<juce::String> { "PerformUndoRedo undo", "PerformUndoRedo redo", "SelectAllNotes" }));
    }
    {
        SCOPED_TRACE ("cut, copy and delete follow the note selection");
        // Setting the flag is enough to enable all three commands; paste stays off regardless.
        calls.hasNoteSelection = true;
        for (auto id : { Std::cut, Std::copy, Std::del })
            EXPECT_EQ (describe (id).flags & juce::ApplicationCommandInfo::isDisabled, 0) << id;
        EXPECT_NE (describe (Std::paste).flags & juce::ApplicationCommandInfo::isDisabled, 0);
    }
}

TEST_F (ZanticEditorViewBaseTest, WebCommandsOpenThroughTheSeamAndLoopTogglesThePlayHead)
{
    build();
    auto& commands = view->getCommandManager();
    // False as the second argument runs the command synchronously, so the recorded URLs are there
    // on return.
    ASSERT_TRUE (commands.invokeDirectly (Base::documentationCommand, false));
    ASSERT_TRUE (commands.invokeDirectly (Base::websiteCommand, false));
    EXPECT_EQ (openedUrls.size(), 2);
    EXPECT_TRUE (openedUrls[0].contains ("example.com"));
    EXPECT_TRUE (openedUrls[1].contains ("example.com"));
    EXPECT_NE (openedUrls[0], openedUrls[1]);

    int loopCalls = 0;
    struct LoopWatch  : PlayHeadState::Listener
    {
        int& n;
        explicit LoopWatch (int& c) : n (c) {}
        void loopingChanged (bool) override { ++n; }
    } watch (loopCalls);
    playHead.addListener (&watch);
    EXPECT_TRUE (pressKey (juce::KeyPress ('l')));
    // The watcher is a local and must be off the listener list before it goes out of scope.
    playHead.removeListener (&watch);
    EXPECT_EQ (loopCalls, 1);
}

//==============================================================================
TEST_F (ZanticEditorViewBaseTest, SnapChoiceReachesSongModelAndSettingsText)
{
    build();

    struct Case { const char* what; SnapGridSelector::Choice choice; const char* text; int snapType; bool snapping; };
    // The text holds id, label, grid and the adaptive flag. The grid is in quarter notes: 1/16 is
    // 0.25 and 1/8T is 1/3, written as 0.333333. With snapping off the label stays 1/16 and the
    // grid is written as 1.
    const Case cases[] = {
        { "a sixteenth", { 5, "1/16", 0.25, true, false }, "5|1/16|0.25|0", SongDataModel::GetSnapTypeForGrid (0.25, false), true },
        { "snapping off writes 1", { 5, "1/16", 0.25, false, false }, "5|1/16|1|0", SongDataModel::GetSnapTypeForGrid (std::nullopt, false), false },
        { "triplets keep six digits", { 9, "1/8T", 1.0 / 3.0, true, false }, "9|1/8T|0.333333|0", SongDataModel::GetSnapTypeForGrid (1.0 / 3.0, false), true },
        { "adaptive", { 1, "Adaptive", 0.0, true, true }, "1|Adaptive|0|1", SongDataModel::GetSnapTypeForGrid (0.0, true), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        view->applySnapChoice (c.choice);
        EXPECT_EQ (settings.GetSnapSettings(), c.text);
        EXPECT_EQ (song.GetSnapType(), c.snapType);
        EXPECT_EQ (song.IsSnapEnabled(), c.snapping);
        EXPECT_EQ (song.GetSnapLabel(), c.choice.label);
    }
}

TEST_F (ZanticEditorViewBaseTest, SavedRangesReadBackAsTheSameDoubles)
{
    build();
    view->setEditingTrack ("kit");
    playHead.SetLoopRange ({ 1234.5678f, 1300.25f });
    view->getViewModel().SetSongRange ({ 0.0, 4000.0 });
    view->getViewModel().SetVisibleRange (1234.5678, 1250.123456789);
    // 300.0000001 needs ten significant digits; six would bring it back as 300 and fail the exact
    // comparison below.
    view->getViewModel().SetVisibleNoteRange ({ 100.125, 300.0000001 });
    view->saveState();

    EXPECT_EQ (EditorRangeText::readFloat (ui[Base::loopRangeKey]), playHead.GetLoopRange());
    // Compared with what the model holds, not with the numbers requested, so only writing and
    // reading are under test.
    EXPECT_EQ (EditorRangeText::read (ui[Base::visTimeKey]), view->getViewModel().GetVisibleRange());
    EXPECT_EQ (EditorRangeText::read (ui[Base::visNoteKey]), juce::Range<double> (100.125, 300.0000001));
    EXPECT_EQ (ui[Base::editingTrackKey].toString(), "kit");
    EXPECT_EQ ((bool) ui[Base::isLoopKey], playHead.IsLooping());
}

TEST_F (ZanticEditorViewBaseTest, NothingIsSavedWithoutATrackAndTheFullViewRangeIsSavedInCompactMode)
{
    build();
    view->saveState();
    EXPECT_EQ (ui.getNumProperties(), 0);

    view->setEditingTrack ("kit");
    calls.fullViewNoteRange = juce::Range<double> (88.0, 440.0);
    // When the row reports a full-view range, that one is saved and this visible range of 0 to 792
    // is not.
    view->getViewModel().SetVisibleNoteRange ({ 0.0, 792.0 });
    view->saveState();
    EXPECT_EQ (ui[Base::visNoteKey].toString(), "88|440");
}

TEST_F (ZanticEditorViewBaseTest, HostLoopingSetsTheLoopButtonWithoutCallingItBack)
{
    build (true);
    auto* loop = dynamic_cast<juce::Button*> (view->getToolbar().getItemWithId (ZanticToolbarFactory::loopItem));
    ASSERT_NE (loop, nullptr);
    int callbacks = 0;
    // Both hooks count from here on. Setting the toggle with a click notification would run
    // onClick, and the host's own change would come back as if the user had made it.
    view->getToolbar().onLoopChanged = [&callbacks] (bool) { ++callbacks; };
    loop->onClick = [&callbacks] { ++callbacks; };

    juce::AudioPlayHead::PositionInfo position;
    position.setIsLooping (true);
    playHead.update (position, true);   // hosts report their cycle through ARA only
    playHead.deliverHostChanges();

    EXPECT_TRUE (loop->getToggleState());
    EXPECT_EQ (callbacks, 0);
}

TEST_F (ZanticEditorViewBaseTest, AnalyzeOfAHostTrackNamesItAsTheUserSeesIt)
{
    build (true);
    pitchModel.AddGroup ("kit-7f3a", "Kit", juce::Colours::red);
    view->setEditingTrack ("kit-7f3a");
    // Without edited notes the command would send its request straight away and no question would
    // appear.
    pitchModel.SetNotesEdited (pitchModel.FindGroup ("kit-7f3a"), true);

    ASSERT_TRUE (view->getCommandManager().invokeDirectly (Base::analyzeCommand, false));
    ASSERT_NE (findAlertWindow(), nullptr);
    // With ARA the text names the group by its display name Kit, not by the key kit-7f3a; without
    // ARA it just says "this track".
    EXPECT_EQ (findAlertWindow()->getName(), "Are you sure you want to generate new Notes for:\n    'Kit' ? ");
}

TEST_F (ZanticEditorViewBaseTest, AnalyzeAsksOnlyForEditedNotesAndAnswersForTheCurrentTrack)
{
    build();
    pitchModel.AddGroup ("kit", "Kit", juce::Colours::red);
    pitchModel.AddGroup ("other", "Other", juce::Colours::blue);
    auto& commands = view->getCommandManager();

    EXPECT_FALSE (commands.invokeDirectly (Base::analyzeCommand, false));   // no track: disabled
    EXPECT_TRUE (controller.requests.empty());

    view->setEditingTrack ("kit");
    ASSERT_TRUE (commands.invokeDirectly (Base::analyzeCommand, false));
    EXPECT_EQ (controller.requests, std::vector<std::string> { "analyseTrackNotes(kit)" });
    EXPECT_EQ (findAlertWindow(), nullptr);

    controller.requests.clear();
    pitchModel.SetNotesEdited (pitchModel.FindGroup ("kit"), true);
    ASSERT_TRUE (commands.invokeDirectly (Base::analyzeCommand, false));
    ASSERT_NE (findAlertWindow(), nullptr);
    EXPECT_EQ (findAlertWindow()->getName(), "Are you sure you want to generate new Notes for this track?");

    {
        SCOPED_TRACE ("a second confirmation replaces the first; No changes nothing");
        // The first question is still open here. One No leaves no alert at all, so the second call
        // replaced it instead of stacking another.
        ASSERT_TRUE (commands.invokeDirectly (Base::analyzeCommand, false));
        dispatchPendingMessages();
        ASSERT_TRUE (clickButton (*findAlertWindow(), "No"));
        dispatchPendingMessages();
        EXPECT_EQ (findAlertWindow(), nullptr);
        EXPECT_TRUE (controller.requests.empty());
    }
    {
        SCOPED_TRACE ("Yes re-analyses the track edited when the answer comes");
        ASSERT_TRUE (commands.invokeDirectly (Base::analyzeCommand, false));
        // Switching while the question is open shows that the key is read when the answer comes:
        // the request names other, not kit, though only kit has edited notes.
        view->setEditingTrack ("other");
        ASSERT_TRUE (clickButton (*findAlertWindow(), "Yes"));
        dispatchPendingMessages();
        EXPECT_EQ (controller.requests, std::vector<std::string> { "analyseTrackNotes(other)" });
    }
}

TEST_F (ZanticEditorViewBaseTest, OneAboutDialogAtATimeAndEitherWayOfClosingForgetsItOnce)
{
    build();

    // The second round also shows that the command opens a new dialog after the first was closed.
    for (const auto* how : { "escape", "close button" })
    {
        SCOPED_TRACE (how);
        ASSERT_TRUE (view->getCommandManager().invokeDirectly (Base::aboutCommand, false));
        auto* dialog = view->getAboutDialog();
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialog->getName(), "About");
        EXPECT_EQ (dialog->getContentComponent()->getBounds().getWidth(), 450);
        EXPECT_EQ (dialog->getContentComponent()->getBounds().getHeight(), 360);
        EXPECT_TRUE (dialog->isAlwaysOnTop());
        EXPECT_FALSE (dialog->isResizable());

        auto* about = dynamic_cast<AboutWindow*> (dialog->getContentComponent());
        ASSERT_NE (about, nullptr);
        int closes = 0;
        // The capture copies the view's handler before the assignment replaces it. Calling that
        // copy keeps the normal closing work, so the dialog is still forgotten and the counter is
        // a mere addition.
        about->onClose = [&closes, previous = about->onClose] { ++closes; previous(); };

        view->showAboutWindow();   // only brings it to the front
        EXPECT_EQ (view->getAboutDialog(), dialog);
        // The view itself is not on the desktop, so a single dialog adds exactly one component and
        // a duplicate would show up here.
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopComponentsBefore + 1);

        if (juce::String (how) == "escape")
            EXPECT_TRUE (static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        else
            dialog->getCloseButton()->triggerClick();

        // A triggered click is posted, not run at once, so the loop has to turn before the dialog
        // closes; the second turn takes messages posted during the first.
        dispatchPendingMessages();
        dispatchPendingMessages();
        EXPECT_EQ (closes, 1);
        EXPECT_EQ (view->getAboutDialog(), nullptr);
    }
}

TEST_F (ZanticEditorViewBaseTest, SettingsOpensTheDialogOnceAndItClosesWithTheView)
{
    // Looks through the desktop anew on each call and collects visible windows alone, so a closed
    // dialog does not linger in a stored list.
    auto settingsWindows = []
    {
        juce::Array<juce::DialogWindow*> found;

        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* w = dynamic_cast<juce::DialogWindow*> (juce::Desktop::getInstance().getComponent (i)))
                if (w->getName() == "Settings" && w->isVisible())
                    found.add (w);

        return found;
    };

    struct Case { const char* what; bool ara; bool showsCaptureFolder; };
    const Case cases[] = {
        { "without ARA the page has the capture folder", false, true },
        { "the ARA page has not",                        true,  false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        build (c.ara);

        EXPECT_TRUE (view->perform (juce::ApplicationCommandTarget::InvocationInfo (Base::settingsCommand)));
        zantic::test::dispatchPendingMessages();
        ASSERT_EQ (settingsWindows().size(), 1);
        auto* window = settingsWindows().getFirst();
        EXPECT_TRUE (window->isCurrentlyModal());
        const bool hasFolderRow = zantic::test::findChild<juce::PropertyComponent> (*window, [] (juce::PropertyComponent& p)
                                                                                    { return p.getName() == "Capture Audio Path"; }) != nullptr;
        EXPECT_EQ (hasFolderRow, c.showsCaptureFolder);

        // While a component is modal the command does nothing.
        EXPECT_TRUE (view->perform (juce::ApplicationCommandTarget::InvocationInfo (Base::settingsCommand)));
        // The command returned true above even though it opened nothing, so it still counts as
        // handled.
        zantic::test::dispatchPendingMessages();
        EXPECT_EQ (settingsWindows().size(), 1);

        // Destroying the view has to take the dialog down with it. The window pointer is not to be
        // used after this line, and the next round starts without a settings window.
        view.reset();   // the host closes the editor with the dialog open
        zantic::test::dispatchPendingMessages();
        EXPECT_EQ (settingsWindows().size(), 0);
    }
}
