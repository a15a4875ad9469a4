/*
 * Tests the settings page that chooses the capture folder, from the typed path to the files on
 * disk. Pressing "Ok" checks the path, creates the folder, stores it and then asks whether
 * existing captures should move. The tests read the alert's text, answer it, and compare the names
 * in both folders and the stored setting. The folders are real and lie under the test home, and a
 * callback given to the dialog says which file is being recorded.
 */
#include "SettingsDialogFixture.h"

#include "common/TestHome.h"
#include "lookandfeel/FilePathPropertyComponent.h"
#include "lookandfeel/ViewCaptureFolderComponent.h"

using namespace zantic::test;

/** An old capture folder holding our captures among the user's own files. */
struct GeneralSettingsComponentTest  : SettingsDialogFixture
{
    GeneralSettingsComponentTest()
    {
        oldFolder.createDirectory();
        settings->SetCaptureFolder (oldFolder.getFullPathName());

        // The set tries the filter from several sides: three captures, one of them with an
        // upper-case extension, a file with the right prefix but the wrong type, a wav without the
        // prefix, an unrelated document and a hidden file. With the folder "sub" this makes 8
        // entries, the count that later tests expect when nothing has moved.
        for (auto name : { "Zantic_1_Mar_2025_9-07-03pm.wav", "Zantic_2.WAV", "Zantic_3.wav", "Zantic_notes.txt",
                           "holiday.wav", "report.doc", ".hidden" })
            oldFolder.getChildFile (name).replaceWithText (juce::String ("old ") + name);

        // create() also makes the missing parent folder, so it has to come before the text is
        // written.
        oldFolder.getChildFile ("sub/Zantic_deep.wav").create();
        oldFolder.getChildFile ("sub/Zantic_deep.wav").replaceWithText ("deep");
    }

    // Removes both trees so that the next test starts only with the files its own constructor
    // writes.
    ~GeneralSettingsComponentTest() override
    {
        home.getChildFile ("music").deleteRecursively();
        home.getChildFile ("new").deleteRecursively();
    }

    /** Opens the dialog without ARA, as an editor whose capture writes `recording` does, types
        a folder, presses "Ok". */
    void okWithFolder (const juce::String& path)
    {
        // By default `recording` is an empty File, which equals none of the captures, so nothing
        // counts as being recorded unless a test sets it first.
        open (true, [this] (const juce::File& f) { return f == recording; });
        // A failed ASSERT leaves only this helper, not the test that called it, so the tests check
        // the alert or the stored folder themselves.
        ASSERT_NE (page(), nullptr);
        auto* row = findChild<FilePathPropertyComponent> (*page());
        ASSERT_NE (row, nullptr);
        row->getTextRow().setText (path);
        ASSERT_TRUE (press ("Ok"));
    }

    // Gives a fixed text when no alert is open, so a comparison fails with a readable message and
    // no null pointer is used.
    juce::String alertText() const
    {
        auto* alert = findAlertWindow();
        return alert != nullptr ? alert->getDescription() : juce::String ("<none>");
    }

    juce::StringArray namesIn (const juce::File& folder) const
    {
        juce::StringArray names;

        // Not recursive, but folders and hidden files are included, so "sub" and ".hidden" appear
        // as names.
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (f.getFileName());

        // Sorted without regard to case, because the order in which a folder is listed is not
        // fixed. This is why "sub" comes before the names with "Zantic".
        names.sort (true);
        return names;
    }

    juce::File home = TestHome::get();
    juce::File oldFolder = home.getChildFile ("music/captures");
    juce::File newFolder = home.getChildFile ("new/captures");
    juce::File recording;
};

TEST_F (GeneralSettingsComponentTest, YesMovesOnlyOurOwnCapturesAndNeverReplacesAFile)
{
    // Puts a file with the name of an old capture in the way, so that one move cannot happen
    // without replacing it.
    newFolder.getChildFile ("Zantic_3.wav").create();
    newFolder.getChildFile ("Zantic_3.wav").replaceWithText ("the user's own take");
    recording = oldFolder.getChildFile ("Zantic_2.WAV");

    okWithFolder (newFolder.getFullPathName());

    // The new folder is stored before the question is answered; the answer decides only about the
    // files.
    EXPECT_EQ (stored ("CaptureFolder"), newFolder.getFullPathName());
    ASSERT_EQ (alertText(), "Move Captured Audio Files. Do you want to move all files from the current capture folder to the new one?");
    ASSERT_TRUE (clickButton (*findAlertWindow(), "Yes"));
    dispatchPendingMessages();

    EXPECT_EQ (namesIn (newFolder).joinIntoString ("|"), "Zantic_1_Mar_2025_9-07-03pm.wav|Zantic_3.wav");
    EXPECT_EQ (newFolder.getChildFile ("Zantic_3.wav").loadFileAsString(), "the user's own take");
    EXPECT_EQ (newFolder.getChildFile ("Zantic_1_Mar_2025_9-07-03pm.wav").loadFileAsString(), "old Zantic_1_Mar_2025_9-07-03pm.wav");
    // The one being recorded, the one whose name was taken, and everything not ours stay.
    EXPECT_EQ (namesIn (oldFolder).joinIntoString ("|"), ".hidden|holiday.wav|report.doc|sub|Zantic_2.WAV|Zantic_3.wav|Zantic_notes.txt");
    EXPECT_TRUE (oldFolder.getChildFile ("sub/Zantic_deep.wav").existsAsFile());

    // The count of 2 covers the capture being recorded and the one whose name was taken. Files
    // that are not captures are left out of it.
    EXPECT_EQ (alertText(), "Move Captured Audio Files. 2 captured files were not moved and stay in " + oldFolder.getFullPathName() + ".");
    dismissModalComponents (0);
}

TEST_F (GeneralSettingsComponentTest, CapturesWrittenJustNowMoveWhenNoCaptureWritesThem)
{
    // A capture touched in the last seconds was taken for one being recorded and left behind.
    for (auto name : { "Zantic_1_Mar_2025_9-07-03pm.wav", "Zantic_2.WAV", "Zantic_3.wav" })
        oldFolder.getChildFile (name).appendText ("!");

    // Here `recording` is still empty, so the fresh write times alone must not hold a capture
    // back. All three move, including the one ending in .WAV.
    okWithFolder (newFolder.getFullPathName());
    ASSERT_TRUE (clickButton (*findAlertWindow(), "Yes"));
    dispatchPendingMessages();

    EXPECT_EQ (namesIn (newFolder).joinIntoString ("|"), "Zantic_1_Mar_2025_9-07-03pm.wav|Zantic_2.WAV|Zantic_3.wav");
    EXPECT_EQ (namesIn (oldFolder).joinIntoString ("|"), ".hidden|holiday.wav|report.doc|sub|Zantic_notes.txt");
    EXPECT_EQ (findAlertWindow(), nullptr) << "nothing stayed behind to report";
}

TEST_F (GeneralSettingsComponentTest, NoLeavesEveryFileButStoresTheNewFolder)
{
    okWithFolder (newFolder.getFullPathName());
    // "Ok" has already created the folder, before the question about moving is answered.
    EXPECT_TRUE (newFolder.isDirectory());
    ASSERT_TRUE (clickButton (*findAlertWindow(), "No"));
    dispatchPendingMessages();

    EXPECT_EQ (stored ("CaptureFolder"), newFolder.getFullPathName());
    EXPECT_EQ (namesIn (newFolder).size(), 0);
    EXPECT_EQ (namesIn (oldFolder).size(), 8);
    EXPECT_EQ (findAlertWindow(), nullptr);
}

TEST_F (GeneralSettingsComponentTest, AFolderThatCannotBeMadeOrARelativePathIsRefused)
{
    // The parent has to exist, so that the plain file can be written and then stand where a folder
    // would be needed.
    home.getChildFile ("new").createDirectory();
    const auto aFile = home.getChildFile ("new/plain-file");
    aFile.replaceWithText ("x");

    struct Case { const char* what; juce::String typed; juce::String message; };
    // Each path fails in its own way: a folder cannot be made below a plain file, /proc on Linux
    // accepts no new folders even from an administrator, and a relative path is turned down with
    // its own message before any creation is reported.
    const Case cases[] = {
        { "inside a file",         aFile.getChildFile ("captures").getFullPathName(),
          "Capture Audio Path. Cannot create the capture folder: " + aFile.getChildFile ("captures").getFullPathName() },
        { "a read-only parent",    "/proc/zantic-captures",
          "Capture Audio Path. Cannot create the capture folder: /proc/zantic-captures" },
        { "a relative path",       "captures/new",
          "Capture Audio Path. The capture folder must be a full path: captures/new" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        okWithFolder (c.typed);
        EXPECT_EQ (alertText(), c.message);
        // A refused path must leave both the stored folder and the old files as they were.
        EXPECT_EQ (stored ("CaptureFolder"), oldFolder.getFullPathName());
        EXPECT_EQ (namesIn (oldFolder).size(), 8);
        // The alert has to be gone before the next case opens the dialog, or its text would be
        // read again.
        dismissModalComponents (0);
        dispatchPendingMessages();
    }
}

TEST_F (GeneralSettingsComponentTest, ADroppedFolderIsTakenAndViewShowsTheStoredOne)
{
    newFolder.createDirectory();
    open (true);
    ASSERT_NE (page(), nullptr);

    // Collects the folders that would be opened in the system's file browser, so that none is
    // really opened.
    juce::Array<juce::File> revealed;
    auto* view = findChild<ViewCaptureFolderComponent> (*page());
    ASSERT_NE (view, nullptr);
    view->revealFolder = [&revealed] (const juce::File& f) { revealed.add (f); };

    auto* row = findChild<FilePathPropertyComponent> (*page());
    // The dropped wav does not exist. Its path still leads to the parent folder, which does.
    row->filesDropped ({ newFolder.getChildFile ("Zantic_x.wav").getFullPathName() }, 5, 5);
    EXPECT_EQ (page()->getCaptureFolderValue().toString(), newFolder.getFullPathName());

    ASSERT_TRUE (clickButton (*page(), "View..."));   // before "Ok": still the stored folder
    ASSERT_TRUE (press ("Ok"));
    EXPECT_EQ (stored ("CaptureFolder"), newFolder.getFullPathName());
    // Exactly one entry, the old folder: the view follows the stored setting, not the edited row.
    EXPECT_EQ (revealed, juce::Array<juce::File> { oldFolder });
    dismissModalComponents (0);

    // A stored folder that is gone is not shown.
    settings->SetCaptureFolder (home.getChildFile ("gone").getFullPathName());
    ViewCaptureFolderComponent row2 (settings.get());
    row2.revealFolder = [&revealed] (const juce::File& f) { revealed.add (f); };
    row2.buttonClicked();
    // Still the one entry from before, so the missing folder was not passed on.
    EXPECT_EQ (revealed.size(), 1);
}

TEST_F (GeneralSettingsComponentTest, ClosingTheOpenerDismissesTheMovePromptUnanswered)
{
    okWithFolder (newFolder.getFullPathName());
    ASSERT_NE (findAlertWindow(), nullptr);

    // The window and then the opener are destroyed while the question is still open. The prompt
    // has to close with them, and having no answer must not count as "Yes": all 8 entries stay and
    // the new folder is empty.
    openerWindow.reset();
    opener.reset();
    dispatchPendingMessages();

    EXPECT_EQ (findAlertWindow(), nullptr);
    EXPECT_EQ (namesIn (oldFolder).size(), 8);
    EXPECT_EQ (namesIn (newFolder).size(), 0);
}
