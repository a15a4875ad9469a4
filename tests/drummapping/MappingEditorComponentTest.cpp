/*
 * Drives the mapping editor as a user would, through its buttons, chooser, note inputs and
 * dialogs, over a real mapping folder and real settings. A test usually writes preset files,
 * reloads the store and only then makes a panel, since writing a file does not tell the store.
 * Results are read back from three places: the panel's labels, the saved selection in the settings
 * and a snapshot of the folder, which shows that a refused action wrote nothing. Dialogs and
 * change notices may arrive through the message queue, so it is pumped before they are looked for.
 */
#include "drummapping/MappingDialogWindow.h"
#include "drummapping/MappingEditorComponent.h"
#include "drummapping/PresetNameWindow.h"

#include "core/AppSettings.h"
#include "lookandfeel/SharedLookAndFeel.h"
#include "platform/Platform.h"

#include "FolderLockHolder.h"
#include "MappingTestSupport.h"
#include "common/TestHome.h"
#include "common/UiTestKit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace mappingtest;
using DrumMidi::MappingEditorComponent;
using DrumMidi::MappingStore;
namespace kit = zantic::test;

namespace
{
    /** A file chooser the test answers, as the user would after any delay. */
    struct ChooserSeam
    {
        // The callback of the chooser still waiting for an answer; empty when none is waiting,
        // which tests also use to tell whether one is open.
        std::function<void (const juce::File&)> onChosen;
        // The folder the most recent chooser was asked to start in.
        juce::File startFolder;
        int opened = 0;

        // The returned function keeps a pointer to this object, so the seam must outlive every
        // panel that was given it. The fixture owns the seam and the panels are locals of the
        // tests, which keeps that order.
        DrumMidi::MappingPrompts::ChooseFile bind()
        {
            return [this] (const juce::String&, const juce::File& start, const juce::String&, juce::Component*,
                           std::function<void (const juce::File&)> callback)
            {
                ++opened;
                startFolder = start;
                onChosen = std::move (callback);
                // This chooser is built but not launched here, so no system dialog appears; the
                // answer comes from choose instead.
                return std::make_unique<juce::FileChooser> ("test");
            };
        }

        // Needs a waiting chooser; without one it records a failure and calls nothing.
        void choose (const juce::File& file)
        {
            ASSERT_NE (onChosen, nullptr) << "no chooser was opened";
            // Emptied before the call, so that one answer is given once and a chooser opened from
            // inside the callback is not wiped afterwards.
            auto callback = std::exchange (onChosen, nullptr);
            callback (file);
        }
    };

    /** A {"presets": [...]} import document of this many presets. */
    std::string presetList (int count)
    {
        // Built by cutting the preset object out of single-preset documents: a count of 2 gives
        // the ids user.m0 and user.m1 in one list.
        std::string list = "{\"schemaVersion\": 1, \"presets\": [";

        for (int i = 0; i < count; ++i)
        {
            const auto doc = document ("user.m" + std::to_string (i), "M" + std::to_string (i));
            // The searched text is 10 characters long, so start is the first character of the
            // preset object.
            const auto start = doc.find ("\"preset\": ") + 10;
            // The length leaves out the document's last character, its outer closing brace. This
            // works only while the preset is the last member of what document() writes.
            list += (i > 0 ? "," : "") + doc.substr (start, doc.size() - 1 - start);
        }

        return list + "]}";
    }

    // The text of a label or combo box that is a direct child of root. A missing id, or a
    // component of another kind, gives a marker text with the id in it, so the comparison in the
    // test fails readably.
    juce::String textOf (juce::Component& root, const juce::String& id)
    {
        auto* c = root.findChildWithID (id);

        if (auto* label = dynamic_cast<juce::Label*> (c))
            return label->getText();

        if (auto* box = dynamic_cast<juce::ComboBox*> (c))
            return box->getText();

        return "<no " + id + ">";
    }

    // The id must belong to a direct child of root that is a T. The check is an EXPECT because
    // googletest's ASSERT macros work only in functions that return void.
    template <typename T>
    T& child (juce::Component& root, const juce::String& id)
    {
        auto* found = dynamic_cast<T*> (root.findChildWithID (id));
        EXPECT_NE (found, nullptr) << id;
        return *found;
    }

    // Keeps the order of the box, so tests can compare positions as well as look for a text.
    juce::StringArray chooserItems (juce::ComboBox& box)
    {
        juce::StringArray items;

        for (int i = 0; i < box.getNumItems(); ++i)
            items.add (box.getItemText (i));

        return items;
    }

    /** The chooser's item with this text, chosen as a user would. */
    void choose (juce::ComboBox& box, const juce::String& text)
    {
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText (i) == text)
            {
                // The synchronous notification runs the box's change handler before this returns;
                // the pump after it handles whatever that handler posted.
                box.setSelectedId (box.getItemId (i), juce::sendNotificationSync);
                kit::dispatchPendingMessages();
                return;
            }

        ADD_FAILURE() << "no chooser item " << text;
    }

    // The open name dialog, or null. Searches from the end of the desktop's list, where the front
    // windows are, and skips hidden ones, so a dialog that was dismissed but not yet deleted does
    // not count as open.
    DrumMidi::PresetNameWindow* findNameDialog()
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* w = dynamic_cast<DrumMidi::PresetNameWindow*> (desktop.getComponent (i)); w != nullptr && w->isVisible())
                return w;

        return nullptr;
    }

    /** Answers the front alert box with the named button; false when none is open. */
    bool answerAlert (const juce::String& button, juce::String* message = nullptr)
    {
        // The box may have been requested by a message that is still queued.
        kit::dispatchPendingMessages();
        auto* alert = kit::findAlertWindow();

        if (alert == nullptr)
            return false;

        // This is the window's name, which for a JUCE alert is its title and not its body text. It
        // is read before the click, which may delete the box.
        if (message != nullptr)
            *message = alert->getName();

        return kit::clickButton (*alert, button);
    }
}

//==============================================================================
struct MappingEditorTest  : ::testing::Test
{
    // Declared first so that it is destroyed last: the store below works on a folder inside it.
    kit::ScopedTempFolder temp;
    // Only a path so far; put() or the first save creates the folder.
    juce::File folder = temp.folder.getChildFile ("DrumMidiMappings");
    std::unique_ptr<MappingStore> store = std::make_unique<MappingStore> (folder);
    std::unique_ptr<AppSettings> settings = std::make_unique<AppSettings>();
    ChooserSeam chooser;

    void SetUp() override
    {
        // Every test starts with General MIDI active, whatever an earlier one saved. Tests of
        // refused actions rely on it when they expect this id to be unchanged.
        ASSERT_TRUE (settings->SaveDrumMidiMappingSelection ("builtin.general-midi", "General MIDI").wasOk());
    }

    void TearDown() override
    {
        // Closes what a test left open, above all one that stopped at a failed assertion, so that
        // the next test does not find a foreign dialog.
        kit::dismissModalComponents();
        kit::dispatchPendingMessages();
    }

    // Panels get only the raw pointer, so this reference keeps the look alive for as long as the
    // fixture.
    std::shared_ptr<ZanticLookAndFeel> lookAndFeel = GetSharedLookAndFeel();

    // A panel on the fixture's store and settings, so two panels of one test share both. It does
    // not reload the store: files written before the call must be loaded first. The test must let
    // go of the panel before the fixture ends.
    std::unique_ptr<MappingEditorComponent> makePanel()
    {
        auto panel = std::make_unique<MappingEditorComponent> (*store, DrumMidi::SettingsFor (*settings));
        panel->setLookAndFeel (lookAndFeel.get());
        DrumMidi::MappingPrompts prompts;
        prompts.chooseFile = chooser.bind();
        panel->SetPrompts (prompts);
        return panel;
    }

    // Writes the bytes as they are, past the store, as another program would. The store knows of
    // the file only after Reload.
    void put (const juce::String& name, const std::string& bytes) const
    {
        folder.createDirectory();
        writeRaw (folder.getChildFile (name), bytes);
    }

    static void setNote (juce::Component& panel, const char* drumKey, int note)
    {
        // Notified synchronously, so the panel has taken the note into its draft when this returns
        // and its labels can be checked at once.
        child<juce::Slider> (panel, juce::String ("mappingNote.") + drumKey).setValue (note, juce::sendNotificationSync);
    }

    /** Saves the open name dialog with these texts. */
    static void nameAndSave (const juce::String& name, const juce::String& description = {})
    {
        // A failed assertion leaves this helper only; the test that called it goes on.
        auto* dialog = findNameDialog();
        ASSERT_NE (dialog, nullptr) << "the name dialog is not open";
        auto& contents = *dynamic_cast<DrumMidi::PresetNameWindow::Contents*> (dialog->getContentComponent());
        contents.nameEditor.setText (name, true);
        contents.descriptionEditor.setText (description, true);
        // May delete the dialog, so contents must not be touched after this. The dialog stays when
        // the save fails or has to ask about overwriting.
        kit::clickButton (contents, "Save");
    }

    // The preset files only, in the order of the snapshot; anything else in the folder is left
    // out.
    std::vector<juce::String> fileNames() const
    {
        std::vector<juce::String> names;

        for (const auto& entry : snapshot (folder))
            if (juce::String (entry.first).endsWith (".json"))
                names.push_back (juce::String (entry.first));

        return names;
    }
};

//==============================================================================
TEST_F (MappingEditorTest, PanelStatesFollowTheDraft)
{
    store->Reload();
    auto panelOwner = makePanel();
    auto& panel = *panelOwner;

    // A built-in: nothing to save in place.
    EXPECT_EQ (textOf (panel, "mappingKind"), "Built-in");
    EXPECT_FALSE (child<juce::Component> (panel, "mappingEditDetails").isVisible());
    auto& save = child<juce::Button> (panel, "mappingSave");
    EXPECT_FALSE (save.isEnabled());
    EXPECT_EQ (save.getTooltip(), "Use New to save a custom copy of a built-in mapping.");
    EXPECT_FALSE (child<juce::Component> (panel, "mappingUnsaved").isVisible());

    auto& kickInput = child<juce::Slider> (panel, "mappingNote.kick");
    // Taken before any edit, as the look that an unchanged note must return to.
    const auto plainOutline = kickInput.findColour (juce::Slider::textBoxOutlineColourId);

    setNote (panel, "kick", 35);
    EXPECT_EQ (textOf (panel, "mappingWas.kick"), "was 36");
    EXPECT_TRUE (child<juce::Component> (panel, "mappingUnsaved").isVisible());
    EXPECT_NE (kickInput.findColour (juce::Slider::textBoxOutlineColourId), plainOutline) << "a changed note is outlined";
    EXPECT_FALSE (save.isEnabled()) << "a built-in is never saved in place";

    // Going back to the saved note makes the draft clean again: what counts is the difference from
    // the saved mapping, not that something was edited.
    setNote (panel, "kick", 36);
    EXPECT_EQ (textOf (panel, "mappingWas.kick"), "");
    EXPECT_FALSE (child<juce::Component> (panel, "mappingUnsaved").isVisible());
    EXPECT_EQ (kickInput.findColour (juce::Slider::textBoxOutlineColourId), plainOutline);

    // Two drums on one note.
    setNote (panel, "snare", 36);
    // The kick is on 36 as well. Sharing is reported but the value is accepted.
    EXPECT_EQ (textOf (panel, "mappingMessage"), "Multiple drums share a MIDI note.");
    setNote (panel, "snare", 38);
    EXPECT_EQ (textOf (panel, "mappingMessage"), "");
}

TEST_F (MappingEditorTest, ATypedButUncommittedNumberCountsAsAChange)
{
    store->Reload();
    auto panel = makePanel();
    // The text box can hold the keyboard focus only when the panel is in a window on the desktop.
    kit::DesktopWindow window (*panel, { 0, 0, 440, 576 });

    auto& input = child<MappingEditorComponent::NoteInput> (*panel, "mappingNote.kick");
    input.showTextBox();
    auto* editor = input.GetOpenEditor();
    ASSERT_NE (editor, nullptr);
    editor->grabKeyboardFocus();   // a box without focus takes its text at once
    editor->setText ("40", true);
    // Delivers the text box's change message, which is what tells the panel about the typed text.
    kit::dispatchPendingMessages();

    EXPECT_TRUE (child<juce::Component> (*panel, "mappingUnsaved").isVisible());
    EXPECT_EQ (input.getValue(), 36.0) << "the value changes only when the box closes";
}

TEST_F (MappingEditorTest, ChooserTextsTellPresetsApart)
{
    // The two names differ only in case, which is not enough to tell them apart in a list, so both
    // are expected with their file names.
    put ("kit-a.json", document ("user.a", "Kit"));
    put ("kit-b.json", document ("user.b", "kit"));
    put ("gm.json", document ("user.gm", "General MIDI"));
    store->Reload();
    auto panel = makePanel();

    const auto items = chooserItems (child<juce::ComboBox> (*panel, "mappingPresets"));
    EXPECT_TRUE (items.contains ("Kit (kit-a.json)")) << items.joinIntoString (" | ");
    EXPECT_TRUE (items.contains ("kit (kit-b.json)"));
    EXPECT_TRUE (items.contains ("General MIDI (gm.json)")) << "a custom preset named like a built-in";
    EXPECT_EQ (items.indexOf ("General MIDI"), 0) << "the built-in keeps its plain name and comes first";

    // The mapping being edited deleted elsewhere: the draft stays, its name marked.
    ASSERT_TRUE (settings->SaveDrumMidiMappingSelection ("user.a", "Kit").wasOk());
    auto second = makePanel();
    // The edit matters: a panel without changes would follow the store, while this one has a draft
    // to keep.
    setNote (*second, "kick", 30);
    folder.getChildFile ("kit-a.json").deleteFile();
    store->Reload();
    // Delivers the store's change notice now, so that the panel has reacted before the checks.
    store->dispatchPendingMessages();
    EXPECT_EQ (child<juce::ComboBox> (*second, "mappingPresets").getText(), "Kit (unavailable)");
    EXPECT_EQ (textOf (*second, "mappingWas.kick"), "was 36");
}

//==============================================================================
TEST_F (MappingEditorTest, NewEditDetailsAndSaveChangesOnTheRealWindow)
{
    store->Reload();
    juce::Component owner;
    owner.setBounds (0, 0, 600, 700);
    // Declared after owner, so the dialog is destroyed before the component it was made for.
    auto window = DrumMidi::CreateMappingDialog (*store, DrumMidi::SettingsFor (*settings), owner);
    auto& panel = window->GetEditor();
    DrumMidi::MappingPrompts prompts;
    prompts.chooseFile = chooser.bind();
    panel.SetPrompts (prompts);

    // Nothing has been edited, so the choice takes effect at once, without the discard question.
    choose (child<juce::ComboBox> (panel, "mappingPresets"), "BFD3");
    EXPECT_EQ (settings->GetDrumMidiMappingId(), "builtin.bfd3");

    kit::clickButton (panel, "New");
    nameAndSave ("My Kit", "Room kit");
    EXPECT_EQ (findNameDialog(), nullptr);
    EXPECT_TRUE (folder.getChildFile ("My Kit.json").existsAsFile());

    // Kept to show later that renaming and saving leave the identity of the mapping alone.
    const auto id = settings->GetDrumMidiMappingId();
    EXPECT_TRUE (id.startsWith ("user.")) << id;
    EXPECT_EQ (settings->GetDrumMidiMappingName(), "My Kit");
    EXPECT_EQ (textOf (panel, "mappingKind"), "Custom mapping");
    EXPECT_FALSE (child<juce::Component> (panel, "mappingUnsaved").isVisible());
    const auto items = chooserItems (child<juce::ComboBox> (panel, "mappingPresets"));
    EXPECT_GT (items.indexOf ("My Kit"), items.indexOf ("BFD3"));

    // Edit details... renames in place.
    kit::clickButton (panel, "Edit details...");
    nameAndSave ("Studio Kit");
    EXPECT_EQ (fileNames().size(), 1u) << "a rename makes no second file";
    EXPECT_EQ (settings->GetDrumMidiMappingId(), id);
    EXPECT_EQ (settings->GetDrumMidiMappingName(), "Studio Kit");

    // Save Changes saves the edited note in place.
    setNote (panel, "ride", 59);
    EXPECT_TRUE (child<juce::Button> (panel, "mappingSave").isEnabled());
    kit::clickButton (panel, "Save Changes");
    // Reads the folder again, so the checks below see what was written and not what the store
    // remembered.
    store->Reload();
    ASSERT_NE (store->GetUserPresets().Find (id.toStdString()), nullptr);
    // Ride is the last of the nine drums, at index 8.
    EXPECT_EQ (store->GetUserPresets().Find (id.toStdString())->notes[8], 59);
    ASSERT_EQ (fileNames().size(), 1u);

    // Another process changes the mapping: the draft is not saved over it.
    setNote (panel, "ride", 60);
    {
        // A second store on the same folder plays the other process; the panel's own store does
        // not learn of its save.
        MappingStore other (folder);
        other.Reload();
        auto changed = *other.GetUserPresets().Find (id.toStdString());
        // A different drum from the one edited in the panel: the draft is refused because the
        // preset changed at all, not because the same note did.
        changed.notes[0] = 20;
        ASSERT_TRUE (other.UpdateUserPreset (changed).wasOk());
    }
    // Taken after the other store's save, so any difference later could only come from the panel.
    const auto before = snapshot (folder);
    kit::clickButton (panel, "Save Changes");
    EXPECT_EQ (textOf (panel, "mappingMessage"), "This preset changed elsewhere. Revert to load it before saving.");
    EXPECT_EQ (snapshot (folder), before);
}

TEST_F (MappingEditorTest, DiscardQuestionGuardsTheDraft)
{
    store->Reload();
    auto panel = makePanel();
    kit::DesktopWindow window (*panel, { 0, 0, 440, 576 });
    auto& presets = child<juce::ComboBox> (*panel, "mappingPresets");

    setNote (*panel, "kick", 30);
    choose (presets, "BFD3");
    // Receives the title of the question, to show that it is this one and not another alert.
    juce::String asked;
    ASSERT_TRUE (answerAlert ("Keep Editing", &asked));
    EXPECT_EQ (asked, "Discard unsaved changes?");
    EXPECT_EQ (settings->GetDrumMidiMappingId(), "builtin.general-midi");
    EXPECT_EQ (presets.getText(), "General MIDI") << "the chooser goes back to the draft's mapping";
    EXPECT_EQ (textOf (*panel, "mappingWas.kick"), "was 36") << "the draft is kept";

    // Choosing the same item again works only because the chooser went back to General MIDI: a
    // combo box sends no change for the item it already shows.
    choose (presets, "BFD3");
    ASSERT_TRUE (answerAlert ("Discard"));
    EXPECT_EQ (settings->GetDrumMidiMappingId(), "builtin.bfd3");
    EXPECT_FALSE (child<juce::Component> (*panel, "mappingUnsaved").isVisible());
}

TEST_F (MappingEditorTest, AnExistingFileNameAsksBeforeItIsOverwritten)
{
    put ("Rock.json", document ("user.rock", "Rock"));
    store->Reload();
    auto panel = makePanel();
    kit::DesktopWindow window (*panel, { 0, 0, 440, 576 });
    // The original preset, which must survive the cancelled attempt byte for byte.
    const auto before = snapshot (folder);

    kit::clickButton (*panel, "New");
    // The name gives the file name Rock.json, which is taken.
    nameAndSave ("Rock", "Second");
    juce::String asked;
    ASSERT_TRUE (answerAlert ("Cancel", &asked));
    EXPECT_EQ (asked, "Overwrite drum mapping?");

    auto* dialog = findNameDialog();
    ASSERT_NE (dialog, nullptr) << "cancel keeps the dialog open";
    auto& contents = *dynamic_cast<DrumMidi::PresetNameWindow::Contents*> (dialog->getContentComponent());
    EXPECT_EQ (contents.nameEditor.getText(), "Rock");
    EXPECT_EQ (contents.descriptionEditor.getText(), "Second");
    EXPECT_EQ (snapshot (folder), before);

    // The texts were kept, so the second attempt needs no typing and meets the same question.
    kit::clickButton (contents, "Save");
    ASSERT_TRUE (answerAlert ("Overwrite"));
    EXPECT_EQ (findNameDialog(), nullptr);
    store->Reload();
    // The new mapping took the place of the old file; no second one was made under another name.
    EXPECT_EQ (fileNames(), std::vector<juce::String> { "Rock.json" });
    EXPECT_EQ (settings->GetDrumMidiMappingName(), "Rock");
}

TEST_F (MappingEditorTest, TheWindowsCloseButtonOnlyRaisesAnOpenNameDialog)
{
    store->Reload();
    juce::Component owner;
    owner.setBounds (0, 0, 600, 700);
    int closes = 0;
    auto window = DrumMidi::CreateMappingDialog (*store, DrumMidi::SettingsFor (*settings), owner);
    // Counts the requests only and leaves the window standing, so the close button can be pressed
    // a second time.
    window->GetEditor().onClose = [&closes] { ++closes; };

    kit::clickButton (window->GetEditor(), "New");
    ASSERT_NE (findNameDialog(), nullptr);
    window->closeButtonPressed();
    kit::dispatchPendingMessages();
    EXPECT_EQ (closes, 0);
    EXPECT_NE (findNameDialog(), nullptr);
    EXPECT_TRUE (window->isVisible());

    kit::clickButton (*findNameDialog(), "Cancel");
    // With the name dialog gone and no edits in the draft, nothing stands in the way and the
    // request gets through.
    window->closeButtonPressed();
    kit::dispatchPendingMessages();
    EXPECT_EQ (closes, 1);
}

//==============================================================================
TEST_F (MappingEditorTest, ImportActivatesOneAndListsSeveral)
{
    store->Reload();
    auto panel = makePanel();
    // Lies beside the mapping folder, not in it, so the preset can reach the store only through
    // the import.
    const auto one = temp.folder.getChildFile ("one.json");
    writeRaw (one, document ("user.x", "Imported Kit"));

    kit::clickButton (*panel, "Import...");
    ASSERT_EQ (chooser.opened, 1);
    // Without a documents folder the chooser gets an empty file instead of a path that does not
    // exist.
    EXPECT_EQ (chooser.startFolder, zantic::platform::getUserDocumentsFolder().isDirectory()
                                        ? zantic::platform::getUserDocumentsFolder() : juce::File());
    chooser.choose (one);
    EXPECT_EQ (textOf (*panel, "mappingMessage"), "Imported 1 custom mapping.");
    EXPECT_EQ (settings->GetDrumMidiMappingName(), "Imported Kit");

    const auto three = temp.folder.getChildFile ("three.json");
    writeRaw (three, presetList (3));
    kit::clickButton (*panel, "Import...");
    chooser.choose (three);
    EXPECT_EQ (textOf (*panel, "mappingMessage"), "Imported 3 custom mappings. Choose one from Active mapping to use it.");
    EXPECT_EQ (settings->GetDrumMidiMappingName(), "Imported Kit") << "several imports change no selection";
    // One file from the first import and three from the second.
    EXPECT_EQ (fileNames().size(), 4u);
}

TEST_F (MappingEditorTest, ImportRefusesBadFilesAndWritesNothing)
{
    store->Reload();
    auto panel = makePanel();

    const auto builtInId = temp.folder.getChildFile ("builtin.json");
    // A complete document whose only fault is an id with the prefix of the built-in mappings.
    writeRaw (builtInId, document ("builtin.x", "Sneaky"));

    const auto fifo = temp.folder.getChildFile ("pipe.json");
    // Opening a FIFO for reading waits until somebody writes to it, and nobody does here. An
    // import that opened the file before checking its kind would hang the test.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    const auto huge = temp.folder.getChildFile ("huge.json");
    // The padding member of 2 MiB alone takes the file over the limit; the preset in it is an
    // ordinary one.
    writeRaw (huge, document ("user.h", "Huge", 1, "36, 38, 42, 46, 43, 47, 50, 49, 51",
                              "\"pad\": \"" + std::string (2 * 1024 * 1024, 'x') + "\""));

    const auto many = temp.folder.getChildFile ("many.json");
    writeRaw (many, presetList (1001));

    struct Case { const char* what; juce::File file; juce::String message; };
    // An empty message means that the wording is not pinned: the panel must then say something,
    // but not that it imported.
    const Case cases[] = {
        { "a built-in id", builtInId, {} },
        { "a FIFO", fifo, "Ignored pipe.json: Not a regular file." },
        { "2 MiB", huge, "Ignored huge.json: File is larger than 1 MiB." },
        { "1,001 presets", many, "Too many mapping presets to import." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Taken anew for each case, so a failure points to the import that wrote something.
        const auto before = snapshot (folder);
        kit::clickButton (*panel, "Import...");
        chooser.choose (c.file);

        const auto message = textOf (*panel, "mappingMessage");
        EXPECT_FALSE (message.startsWith ("Imported")) << message;
        EXPECT_TRUE (message.isNotEmpty());

        if (c.message.isNotEmpty())
        {
            EXPECT_EQ (message, c.message);
        }

        EXPECT_EQ (snapshot (folder), before);
        EXPECT_EQ (settings->GetDrumMidiMappingId(), "builtin.general-midi");
        kit::clickButton (*panel, "Revert");
    }
}

//==============================================================================
TEST_F (MappingEditorTest, TwoWindowsOnOneStoreSeeEachOthersSaves)
{
    store->Reload();
    auto first = makePanel();
    auto second = makePanel();
    // Only the first panel needs a window, as the dialog is opened from it; the second just
    // listens to the store.
    kit::DesktopWindow window (*first, { 0, 0, 440, 576 });

    kit::clickButton (*first, "New");
    nameAndSave ("Shared Kit");
    // Brings the second panel up to date. It has no draft, so it may move to the new mapping,
    // unlike an edited panel, which keeps its own.
    store->dispatchPendingMessages();

    EXPECT_TRUE (chooserItems (child<juce::ComboBox> (*second, "mappingPresets")).contains ("Shared Kit"));
    EXPECT_EQ (textOf (*second, "mappingKind"), "Custom mapping") << "an untouched panel follows the new active mapping";
}

TEST_F (MappingEditorTest, ABusyFolderSavesNothingAndSaysSo)
{
    put ("Kit.json", document ("user.kit", "Kit"));
    store->Reload();
    // Set before the panel is made, so that it opens on a custom mapping; a built-in could not be
    // saved in place and the lock would never be tried.
    ASSERT_TRUE (settings->SaveDrumMidiMappingSelection ("user.kit", "Kit").wasOk());
    auto panel = makePanel();

    // The holder is a separate process because file locks of the kind JUCE uses on POSIX belong to
    // a process, and one taken here would not by itself keep this process's store out.
    FolderLockHolder holder (folder);
    ASSERT_TRUE (holder.isHolding());
    const auto before = snapshot (folder);

    setNote (*panel, "kick", 30);
    kit::clickButton (*panel, "Save Changes");
    EXPECT_EQ (textOf (*panel, "mappingMessage"), "Drum mapping folder is busy; no changes saved.");
    EXPECT_EQ (snapshot (folder), before);
    EXPECT_TRUE (child<juce::Component> (*panel, "mappingUnsaved").isVisible()) << "the draft is kept";
}

TEST_F (MappingEditorTest, AFailedActivationIsRetriedBySaveChangesAlone)
{
    store->Reload();
    auto panel = makePanel();
    kit::DesktopWindow window (*panel, { 0, 0, 440, 576 });

    // A folder where the settings file goes makes every settings save fail, also for root.
    const auto settingsFile = settings->GetPropertiesFile().getFile();
    const auto moved = settingsFile.getSiblingFile ("moved.xml");
    // The file exists because SetUp saved the selection.
    ASSERT_TRUE (settingsFile.moveFileTo (moved));
    ASSERT_TRUE (settingsFile.createDirectory().wasOk());

    kit::clickButton (*panel, "New");
    nameAndSave ("Kept Kit");
    // Saving a new mapping has two steps, the preset file and then the selection. Only the second
    // fails here, and the first is not undone.
    EXPECT_TRUE (folder.getChildFile ("Kept Kit.json").existsAsFile()) << "the mapping itself is saved";
    EXPECT_NE (findNameDialog(), nullptr) << "the dialog stays open with the error";
    if (auto* dialog = findNameDialog())
        kit::clickButton (*dialog, "Cancel");

    EXPECT_TRUE (textOf (*panel, "mappingMessage").startsWith ("Mapping saved, but selection could not be saved: "))
        << textOf (*panel, "mappingMessage");
    EXPECT_EQ (settings->GetDrumMidiMappingId(), "builtin.general-midi");
    auto& save = child<juce::Button> (*panel, "mappingSave");
    // There are no edited notes to save; the button is enabled for the selection that is still to
    // be stored.
    EXPECT_TRUE (save.isEnabled());
    EXPECT_EQ (save.getTooltip(), "Retry making this saved mapping active.");

    // The folder gives the path back to the settings file. The old file is not needed, since a
    // save writes the properties from memory.
    ASSERT_TRUE (settingsFile.deleteRecursively());
    moved.deleteFile();
    kit::clickButton (*panel, "Save Changes");
    EXPECT_EQ (settings->GetDrumMidiMappingName(), "Kept Kit");
    EXPECT_EQ (fileNames(), std::vector<juce::String> { "Kept Kit.json" }) << "the retry saved no second copy";
    EXPECT_FALSE (save.isEnabled());
}

//==============================================================================
TEST_F (MappingEditorTest, ClosingWhileSomethingIsOpenCallsNothingBack)
{
    store->Reload();

    // Each open function leaves one thing waiting for an answer, and the panel is then destroyed
    // under it.
    struct Case { const char* what; std::function<void (MappingEditorComponent&)> open; };
    const Case cases[] = {
        { "the discard box", [] (MappingEditorComponent& p) { setNote (p, "kick", 30); p.RequestClose(); } },
        { "the name dialog", [] (MappingEditorComponent& p) { kit::clickButton (p, "New"); } },
        { "the overwrite box", [] (MappingEditorComponent& p) { kit::clickButton (p, "New"); nameAndSave ("General MIDI"); } },
        { "the file chooser", [] (MappingEditorComponent& p) { kit::clickButton (p, "Import..."); } },
    };

    // Takes the file name that the overwrite case is going to ask for; without it that case would
    // save at once and open no box.
    put ("General MIDI.json", document ("user.gm", "General MIDI"));
    store->Reload();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto panel = makePanel();
        int closes = 0;
        panel->onClose = [&closes] { ++closes; };
        // The window shows the panel without owning it, so it is reset first below.
        auto window = std::make_unique<kit::DesktopWindow> (*panel, juce::Rectangle<int> { 0, 0, 440, 576 });
        c.open (*panel);
        kit::dispatchPendingMessages();
        // Makes sure that the case did open something; otherwise the checks after the panel is
        // gone would prove nothing.
        EXPECT_TRUE (kit::findAlertWindow() != nullptr || findNameDialog() != nullptr || chooser.onChosen != nullptr);
        window.reset();
        panel.reset();

        // Gives callbacks that were still queued the chance to run now, with the panel gone, where
        // a wrong one would show.
        kit::dispatchPendingMessages();
        EXPECT_EQ (kit::findAlertWindow(), nullptr);
        EXPECT_EQ (findNameDialog(), nullptr);
        EXPECT_EQ (closes, 0);

        // A chooser answered after its panel went imports nothing.
        if (chooser.onChosen != nullptr)
        {
            // Only the last case gets here. The seam outlives the panel and still has its
            // callback, which must notice by itself that the panel is gone.
            const auto file = temp.folder.getChildFile ("late.json");
            writeRaw (file, document ("user.late", "Late"));
            const auto before = snapshot (folder);
            chooser.choose (file);
            EXPECT_EQ (snapshot (folder), before);
        }
    }
}

//==============================================================================
TEST_F (MappingEditorTest, Snapshots)
{
    put ("Custom.json", document ("user.c", "Custom"));
    store->Reload();
    auto panel = makePanel();

    auto builtIn = kit::saveSnapshot (*panel, "mapping", "panel-built-in");
    // No size was set on the panel, so this is the one it chooses itself.
    EXPECT_EQ (builtIn.getBounds(), juce::Rectangle<int> (0, 0, 440, 576));
    const auto background = panel->findColour (juce::ResizableWindow::backgroundColourId);
    // The point lies in the 18 pixel margin, where only the background is drawn.
    EXPECT_TRUE (kit::near (kit::pixelAt (builtIn, 5, 5), background, 4));
    // The rectangle is the first row, from the margin to the end of the drum label. Its reference
    // colour comes from the row itself, near the top left corner above the text, so that a row
    // colour of its own does not count as lettering.
    EXPECT_GT (kit::countPixels (builtIn, { 18, 144, 160, 34 }, kit::differsFrom (kit::pixelAt (builtIn, 30, 146), 40)), 20)
        << "the first drum row shows its name";

    ASSERT_TRUE (settings->SaveDrumMidiMappingSelection ("user.c", "Custom").wasOk());
    auto custom = makePanel();
    setNote (*custom, "snare", 40);
    kit::DesktopWindow window (*custom, { 0, 0, 440, 576 });
    // The same id with another value, 5, so the reloaded preset is no longer the one the draft was
    // started from.
    put ("Custom.json", document ("user.c", "Custom", 5));
    store->Reload();
    store->dispatchPendingMessages();
    const auto dirty = kit::saveSnapshot (*custom, "mapping", "panel-dirty-custom-error");
    EXPECT_EQ (textOf (*custom, "mappingMessage"), "This preset changed elsewhere. Revert to load the saved mapping.");
    const auto message = child<juce::Component> (*custom, "mappingMessage").getBounds();
    // The wide tolerance of 60 takes in letter edges that are blended with the background.
    EXPECT_GT (kit::countPixels (dirty, message, kit::near (DrumMidi::MappingErrorColour(), 60)), 10) << "the error is drawn in its colour";

    // The draft still has changes, yet New opens its dialog without the discard question.
    kit::clickButton (*custom, "New");
    auto* dialog = findNameDialog();
    ASSERT_NE (dialog, nullptr);
    const auto name = kit::saveSnapshot (*dialog->getContentComponent(), "mapping", "name-dialog");
    EXPECT_EQ (name.getBounds(), juce::Rectangle<int> (0, 0, 430, 286));
}
