/*
 * Covers a property row that holds a folder path and can be filled by drag and drop, by a folder
 * chooser or by typing. All three routes end in the same juce::Value, which the tests read after
 * each step. Drops and chosen folders are filtered by the row, while typed text is passed on as it
 * is. The fixture provides two real folders and a file, since the row looks at what exists on
 * disk.
 */
#include "common/TestHome.h"
#include "common/UiTestKit.h"
#include "lookandfeel/FilePathPropertyComponent.h"

#include <gtest/gtest.h>

using namespace zantic::test;

struct FilePathPropertyComponentTest  : ::testing::Test
{
    // The folders have to exist before the file is written into the second one.
    FilePathPropertyComponentTest()
    {
        folderA.createDirectory();
        folderB.createDirectory();
        fileInB.replaceWithText ("x");
        row.setSize (400, 25);
    }

    // Declared first, because the paths below are built from it, and destroyed last, after the row
    // that may still point into it.
    ScopedTempFolder temp;
    juce::File folderA = temp.folder.getChildFile ("A"), folderB = temp.folder.getChildFile ("B");
    juce::File fileInB = folderB.getChildFile ("take.wav");
    juce::Value value { juce::var (juce::String()) };
    FilePathPropertyComponent row { value, "Capture Audio Path", true };
};

TEST_F (FilePathPropertyComponentTest, DropsTakeTheFirstFileAsAFolder)
{
    struct Case { const char* what; juce::StringArray files; juce::String expected; };
    // The cases share one value and depend on their order. The relative path changes nothing, so
    // it expects folder A, left there by the case before it.
    const Case cases[] = {
        { "a folder is taken as it is",       { folderA.getFullPathName() },                              folderA.getFullPathName() },
        { "a file gives its folder",          { fileInB.getFullPathName() },                              folderB.getFullPathName() },
        { "of several files the first wins",  { folderA.getFullPathName(), folderB.getFullPathName() },   folderA.getFullPathName() },
        { "a relative path is no place",      { "relative/folder" },                                      folderA.getFullPathName() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Interest is shown for all of these, even the relative path; the choice is made only when
        // the files are dropped.
        EXPECT_TRUE (row.isInterestedInFileDrag (c.files));
        row.fileDragEnter (c.files, 5, 5);
        EXPECT_TRUE (row.isHighlighted());
        row.filesDropped (c.files, 5, 5);
        EXPECT_FALSE (row.isHighlighted());
        EXPECT_EQ (value.toString(), c.expected);
        EXPECT_EQ (row.getTextRow().getText(), c.expected);
    }

    row.fileDragEnter ({ folderA.getFullPathName() }, 5, 5);
    const auto lit = renderComponent (row);
    row.fileDragExit ({ folderA.getFullPathName() });
    EXPECT_FALSE (row.isHighlighted());
    const auto unlit = renderComponent (row);
    // The same pixel, 40 to the right of the centre, is compared with and without the highlight,
    // so the highlight has to be visible and not just a flag.
    const auto probe = row.getTextRow().getBounds().getCentre() + juce::Point<int> (40, 0);
    EXPECT_NE (pixelAt (lit, probe.x, probe.y), pixelAt (unlit, probe.x, probe.y));
}

TEST_F (FilePathPropertyComponentTest, BrowseTakesOnlyAnExistingFolder)
{
    value = folderA.getFullPathName();
    juce::String title;
    juce::File start;
    std::function<void (const juce::File&)> answer;
    // Replaces the system's folder chooser: it records what the row asked for and keeps the
    // callback, so the test can answer later as a user would.
    row.launchChooser = [&] (const juce::String& t, const juce::File& s, std::function<void (const juce::File&)> onChosen)
    {
        title = t;
        start = s;
        answer = std::move (onChosen);
    };

    struct Case { const char* what; juce::File chosen; juce::String expected; };
    // The existing folder comes last because it is the one case that changes the value; the three
    // refused choices expect folder A to remain. An empty File is what a cancelled chooser gives.
    const Case cases[] = {
        { "cancelled",          juce::File(),                          folderA.getFullPathName() },
        { "a missing folder",   temp.folder.getChildFile ("missing"),  folderA.getFullPathName() },
        { "a file",             fileInB,                               folderA.getFullPathName() },
        { "an existing folder", folderB,                               folderB.getFullPathName() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        row.getBrowseButton().triggerClick();
        dispatchPendingMessages();
        // Calling an empty std::function would throw, so the test stops here if the button did not
        // launch the chooser.
        ASSERT_TRUE (answer != nullptr);
        EXPECT_EQ (title, "Select directory");
        EXPECT_EQ (start, juce::File (value.toString()));
        answer (c.chosen);
        // Cleared so that the next round cannot pass with the callback of this one.
        answer = nullptr;
        EXPECT_EQ (value.toString(), c.expected);
    }

    // Typed text reaches the value (the page validates it on "Ok").
    row.getTextRow().setText ("/somewhere/else");
    EXPECT_EQ (value.toString(), "/somewhere/else");
}
