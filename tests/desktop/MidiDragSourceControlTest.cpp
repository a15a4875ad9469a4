/*
 * Drags a MIDI file from the note editor header into an XDND target on the private X server and
 * checks that the bytes that arrive are those the save button writes. The test saves once for the
 * reference bytes, wraps the header's drag start to record its files and answer, then presses,
 * moves and releases the pointer. Each stage waits for what the next one needs: the hover, the
 * drag's answer, two positions at the target, the finished drop.
 */
#include "PrivateXServer.h"
#include "XdndDropTarget.h"

#include "common/TestHome.h"
#include "drummapping/MappingStore.h"
#include "noteeditor/NoteEditorHeader.h"
#include "noteeditor/NoteEditorTestKit.h"

#include <optional>
#include <unistd.h>

namespace zantic::test
{
/** The note editor header of the kit scene in a window of its own, on the private server. */
class MidiDragSourceControlTest  : public ::testing::Test
{
protected:
    // The alert handler is set on the editor before it is copied to the header, so that the alerts
    // of both land in the one list.
    MidiDragSourceControlTest()
    {
        scene.editor->SetMappingStore (&store, 0);
        scene.editor->showAlert = [this] (const juce::String& t, const juce::String& m) { alerts.push_back (t + ": " + m); };
        header.setLookAndFeel (scene.lookAndFeel.get());
        header.showAlert = scene.editor->showAlert;
        scene.editor->SetHeader (&header);
        header.SetTrack ("kit");
    }

    ~MidiDragSourceControlTest() override
    {
        // The header is destroyed before the scene, being declared after it, so the editor gets
        // the scene's own header back while both are alive.
        scene.editor->SetHeader (&scene.header);
        header.setLookAndFeel (nullptr);
    }

    PrivateXServer& x = PrivateXServer::get();
    ScopedTempFolder mappingFolder;
    DrumMidi::MappingStore store { mappingFolder.folder };
    NoteEditorScene scene;
    NoteEditorHeader header { *scene.editor, scene.pitchModel, scene.keyboard };
    std::vector<juce::String> alerts;
};

TEST_F (MidiDragSourceControlTest, APressDragsTheExportedFileIntoAnXdndTarget)
{
    ASSERT_TRUE (x.getError().isEmpty()) << x.getError();

    // What Save MIDI writes is what the DAW must get.
    ScopedTempFolder saved;
    const auto savedFile = saved.folder.getChildFile ("saved.mid");
    // Answers at once with the chosen file in place of a dialog. triggerClick only posts the
    // click, so the messages must be dispatched before the file is read.
    header.chooseSaveFile = [&] (const juce::File&, std::function<void (const juce::File&)> done) { done (savedFile); };
    header.GetSaveMidiButton().triggerClick();
    dispatchPendingMessages();
    juce::MemoryBlock savedBytes;
    ASSERT_TRUE (savedFile.loadFileAsData (savedBytes));

    // Prepared once only to learn the path, then deleted, so that finding the file after the press
    // proves that the press wrote it.
    juce::File dragFile;
    ASSERT_TRUE (NoteEditor::PrepareDragExportFile (dragFile).wasOk());
    dragFile.deleteFile();

    // JUCE's own drag start, watched.
    auto& source = header.GetDragSource();
    // Empty until the drag start has returned, which keeps "not called yet" apart from an answer
    // of false.
    std::optional<bool> answered;
    juce::StringArray dragged;
    // start takes the old function before the assignment replaces it, so the wrapper calls that
    // one and not itself.
    source.startExternalDrag = [start = source.startExternalDrag, &answered, &dragged] (const juce::StringArray& files, juce::Component& c)
    {
        dragged = files;
        answered = start (files, c);
        return *answered;
    };

    DesktopWindow window (header, { 40, 40, 146, 450 });
    XdndDropTarget target (x, { 600, 200, 200, 160 });
    ASSERT_TRUE (x.waitForWindowOf (header)) << "no window on the private server";
    const auto headerWindow = (std::uintptr_t) header.getPeer()->getNativeHandle();

    const auto onSource = PrivateXServer::screenPixelOf (source, source.getLocalBounds().getCentre());
    x.movePointer (onSource.translated (1, 1));   // a pointer already there would give JUCE no motion
    x.movePointer (onSource);
    ASSERT_TRUE (x.runUntil ([&] { return source.isMouseOver(); })) << "the pointer never reached the drag source: " << x.describePointer();

    x.pressLeftButton (true);
    ASSERT_TRUE (x.runUntil ([&] { return answered.has_value(); })) << "the press started no drag";
    EXPECT_TRUE (*answered) << "performExternalDragDropOfFiles";
    EXPECT_EQ (dragged, juce::StringArray (dragFile.getFullPathName()));
    EXPECT_TRUE (dragFile.existsAsFile()) << "written on the press, in the per-process folder";
    EXPECT_EQ (dragFile.getParentDirectory().getFileName(), "ZanticDrums-" + juce::String (::getpid()));
    EXPECT_TRUE (x.runUntil ([&] { return x.getSelectionOwner ("XdndSelection") == headerWindow; }, 5000))
        << "the header's window owns XdndSelection";
    // JUCE's windows list every type they take; a drag narrows the list to what it offers.
    EXPECT_EQ (x.getAtomListProperty (headerWindow, "XdndTypeList"), juce::StringArray ("text/uri-list"))
        << x.getAtomListProperty (headerWindow, "XdndTypeList").joinIntoString (", ");

    // Small moves over the target: a second position comes only after the source read our status.
    const auto over = target.getBounds().getCentre();
    int step = 0;
    ASSERT_TRUE (x.runUntil ([&]
    {
        // The condition moves the pointer on each poll: with the centre at x 700 it goes to 701,
        // 702, 703, 700 and round again, so there is motion to report for as long as the wait
        // lasts.
        x.movePointer (over.translated (++step % 4, 0));
        return target.positions >= 2;
    })) << "the drag never reached the target (enters " << target.enters << ", positions " << target.positions << ")";
    EXPECT_EQ (target.sourceWindow, headerWindow);
    EXPECT_TRUE (target.offeredTypes.contains ("text/uri-list")) << target.offeredTypes.joinIntoString (", ");

    x.pressLeftButton (false);
    ASSERT_TRUE (x.runUntil ([&] { return target.finished; })) << "no drop (drops " << target.drops << ", leaves " << target.leaves << ")";
    EXPECT_EQ (target.drops, 1);
    EXPECT_TRUE (target.selectionConverted);

    const auto dropped = target.getDroppedFiles();
    ASSERT_EQ (dropped.size(), 1) << target.uriList;
    EXPECT_TRUE (target.uriList.startsWith ("file://")) << target.uriList;
    EXPECT_EQ (juce::File (dropped[0]), dragFile) << target.uriList;

    juce::MemoryBlock droppedBytes;
    ASSERT_TRUE (juce::File (dropped[0]).loadFileAsData (droppedBytes));
    EXPECT_TRUE (droppedBytes == savedBytes) << "the dropped file holds what Save MIDI writes";
    // front() is read only when the check fails, which is when the list has an entry.
    EXPECT_TRUE (alerts.empty()) << alerts.front();
}
} // namespace zantic::test
