/*
 * Drives one track lane with simulated mouse input and checks selection, deletion through the
 * right-click menu, removal notices and the drawing of a clip whose file is missing. The fixture
 * ties a document, a view model and the lane together: place() adds a clip to both document and
 * lane, clickAt() acts on the lane and selected() reads it back. Menus are caught instead of
 * shown, so a test right-clicks, reads shownMenus and then calls pendingMenu with the chosen item.
 */
#include "editor/TrackView.h"

#include "analysis/ClipWaveformCache.h"
#include "analysis/CaptureClipFile.h"
#include "common/AsyncWait.h"
#include "common/DrumLoopWav.h"
#include "common/TestHome.h"
#include "common/UiTestKit.h"
#include "core/NonAraGlobalState.h"
#include "editor/PlayHeadState.h"
#include "lookandfeel/SharedLookAndFeel.h"

#include <gtest/gtest.h>

using namespace zantic::test;

/** A lane of a real non-ARA document: drum-loop WAV files in its capture folder, placed as
    clips on the track "drums", over 0 to 10 s on a 1000-pixel lane (100 px per second). */
class TrackViewTest  : public ::testing::Test
{
protected:
    TrackViewTest()
    {
        state = makeNonAraGlobalState();
        captures = temp.folder.getChildFile ("captures");
        captures.createDirectory();
        state->settings.SetCaptureFolder (captures.getFullPathName());

        viewModel.SetSongRange ({ 0.0, 60.0 });
        viewModel.SetVisibleRange ({ 0.0, 10.0 });

        lane = std::make_unique<TrackView> ("drums", &viewModel, &state->pitchModel, juce::Colour (0xff3a7bd5),
                                            state->clipWaveformCache.get());
        lane->setBounds (0, 0, 1000, 80);
        lane->setVisible (true);

        // The menu goes through the lane's seam, so the test reads it and picks the item itself.
        lane->showMenu = [this] (juce::PopupMenu menu, std::function<void (int)> done)
        {
            // Every menu's items are kept as text, but only the latest callback is, so pendingMenu
            // answers the last menu opened.
            shownMenus.push_back (itemsOf (menu));
            pendingMenu = std::move (done);
        };
    }

    ~TrackViewTest() override
    {
        // The lane was given pointers to the document's pitch model and waveform cache, so it must
        // go before the document.
        lane.reset();
        state.reset();
    }

    /** Writes the clip's file, adds it to the document and the lane. */
    ClipView& place (const juce::String& name, double start, double length, bool writeFile = true)
    {
        const auto file = CaptureClipFile::resolve (captures, name);

        if (writeFile)
        {
            // EXPECT and not ASSERT: GoogleTest's fatal checks return without a value, which does
            // not compile in a function that returns a reference.
            EXPECT_TRUE (writeDrumLoopWav (file, length));
        }

        EXPECT_TRUE (state->addCapturedClip ("drums", name, start, length));
        // The document takes a length but the lane takes an end: start 4.0 and length 2.0 become
        // 4.0 to 6.0.
        return lane->addClip (name, start, start + length, file.getFullPathName());
    }

    // Turns each item into its ID and text, with "(off)" between them when it is disabled, so a
    // whole menu compares as one list.
    static std::vector<std::string> itemsOf (const juce::PopupMenu& menu)
    {
        std::vector<std::string> items;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            items.push_back (std::to_string (it.getItem().itemID) + (it.getItem().isEnabled ? " " : " (off) ")
                             + it.getItem().text.toStdString());
        return items;
    }

    // Names come in the lane's index order, not in the order of the clicks, so expected lists must
    // follow the former.
    std::vector<std::string> selected() const
    {
        std::vector<std::string> names;

        for (int i = 0; i < lane->getNumClips(); ++i)
            if (lane->getClip (i).isSelected())
                names.push_back (lane->getClip (i).getRegionKey().toStdString());

        return names;
    }

    // x is in lane pixels, 100 to the second; y is fixed at half the lane's height.
    void clickAt (float x, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        mouse.click (*lane, { x, 40.0f }, mods);
    }

    std::shared_ptr<ZanticLookAndFeel> laf = GetSharedLookAndFeel();
    ScopedTempFolder temp;
    std::unique_ptr<NonAraGlobalState> state;
    juce::File captures;
    PlayHeadState playHead;
    // Must stay below playHead, whose address it is built with, and above the lane, which is given
    // its own address.
    ViewModel viewModel { &playHead };
    std::unique_ptr<TrackView> lane;
    MouseDriver mouse;
    std::vector<std::vector<std::string>> shownMenus;
    std::function<void (int)> pendingMenu;
};

TEST_F (TrackViewTest, ClicksSelectTheClipUnderTheMouseShiftAddsAndABlankClickDeselects)
{
    place ("a.wav", 1.0, 2.0);   // 100 .. 300 px
    place ("b.wav", 4.0, 2.0);   // 400 .. 600 px
    place ("c.wav", 5.0, 2.0);   // 500 .. 700 px, over b's second half

    struct Step { const char* what; float x; juce::ModifierKeys mods; std::vector<std::string> expected; };
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    // The rows run in sequence on one lane, each starting from the selection the last one left:
    // the shift-click at 450 px gives a and b only because a was already selected. The last row
    // clicks at 3.0 s, exactly where a ends, so a clip's end is exclusive.
    const Step steps[] = {
        { "a plain click selects one", 150.0f, juce::ModifierKeys::leftButtonModifier, { "a.wav" } },
        { "shift-click adds b", 450.0f, shift, { "a.wav", "b.wav" } },
        { "a plain click on a selected clip keeps only it", 450.0f, juce::ModifierKeys::leftButtonModifier, { "b.wav" } },
        { "where b and c overlap, the later placed c", 550.0f, juce::ModifierKeys::leftButtonModifier, { "c.wav" } },
        { "a click beside all clips deselects all", 850.0f, juce::ModifierKeys::leftButtonModifier, {} },
        { "shift beside the clips deselects too", 150.0f, shift, { "a.wav" } },
        { "", 850.0f, shift, {} },
        { "the clip's end is beside it", 300.0f, juce::ModifierKeys::leftButtonModifier, {} },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        clickAt (s.x, s.mods);
        EXPECT_EQ (selected(), s.expected);
    }

    EXPECT_TRUE (shownMenus.empty());
}

TEST_F (TrackViewTest, DeleteClipsFromTheRightClickMenuRemovesEverySelectedClipButKeepsTheFiles)
{
    place ("a.wav", 1.0, 2.0);
    place ("b.wav", 4.0, 2.0);
    place ("c.wav", 7.0, 2.0);
    EXPECT_DOUBLE_EQ (lane->getEndTime(), 9.0);

    clickAt (150.0f);
    // 850 px is 8.5 s, inside c's 7 to 9 s. The right-click adds the unselected clip instead of
    // replacing the selection, so the deletion below covers a and c.
    clickAt (850.0f, juce::ModifierKeys::rightButtonModifier);   // c joins the selection
    EXPECT_EQ (selected(), (std::vector<std::string> { "a.wav", "c.wav" }));

    ASSERT_EQ (shownMenus.size(), 1u);
    EXPECT_EQ (shownMenus[0], (std::vector<std::string> { "1 (off) Clip Menu", "2 Delete Clip(s)" }));
    pendingMenu (TrackView::deleteClipsItem);

    ASSERT_EQ (lane->getNumClips(), 1);
    EXPECT_EQ (lane->getClip (0).getRegionKey(), "b.wav");
    // The end time falls back from c's 9.0 to b's 4.0 + 2.0.
    EXPECT_DOUBLE_EQ (lane->getEndTime(), 6.0);
    EXPECT_EQ (state->getClipKeys ("drums"), (std::vector<juce::String> { "drums|b.wav" })) << "the document forgot them too";
    EXPECT_TRUE (captures.getChildFile ("a.wav").existsAsFile());
    EXPECT_TRUE (captures.getChildFile ("c.wav").existsAsFile());

    // Empty space opens nothing; a dismissed menu deletes nothing.
    clickAt (50.0f, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (shownMenus.size(), 1u);
    clickAt (450.0f, juce::ModifierKeys::rightButtonModifier);
    ASSERT_EQ (shownMenus.size(), 2u);
    // JUCE reports 0 when a menu is dismissed without a choice.
    pendingMenu (0);
    EXPECT_EQ (lane->getNumClips(), 1);
}

TEST_F (TrackViewTest, RemovalsOfOtherTracksOrUnknownRegionsLeaveTheLaneAlone)
{
    place ("a.wav", 1.0, 2.0);
    // First the region matches but not the track, then the track but not the region; either
    // mismatch must leave the clip in place.
    state->pitchModel.NotifyRegionRemoved ("other", "a.wav");
    state->pitchModel.NotifyRegionRemoved ("drums", "zzz.wav");
    EXPECT_EQ (lane->getNumClips(), 1);

    lane->setEnabled (false);
    clickAt (150.0f);
    EXPECT_TRUE (selected().empty()) << "a disabled lane ignores the mouse";
}

TEST_F (TrackViewTest, AMissingFileShowsCapturedAudioNotFoundAndKeepsItsPlaceNameAndSelection)
{
    place ("loop.wav", 0.5, 4.0);
    // This clip spans 550 to 950 px, so the click at 700 px selects it and leaves loop.wav, at 50
    // to 450 px, unselected.
    auto& gone = place ("gone.wav", 5.5, 4.0, false);
    clickAt (700.0f);

    renderComponent (*lane);
    ASSERT_TRUE (dispatchMessagesUntil ([&] { return gone.isAudioMissing() && lane->getClip (0).getSource()->getState().samplesReady > 0; }));
    // The first wait ends as soon as some samples are ready. This one waits for the whole
    // waveform, so the snapshot does not catch it half built.
    ASSERT_TRUE (dispatchMessagesUntil ([&]
    {
        const auto s = lane->getClip (0).getSource()->getState();
        return s.samplesReady >= s.lengthInSamples && ! s.rebuilding;
    }));
    EXPECT_FALSE (lane->getClip (0).isAudioMissing());

    const auto image = saveSnapshot (*lane, "TrackView", "loop-and-missing-file-selected");
    const auto white = near (juce::Colours::white, 60);
    EXPECT_GT (countPixels (image, { 600, 25, 300, 30 }, white), 100) << "\"Captured Audio not found\"";
    EXPECT_GT (countPixels (image, { 553, 2, 40, 14 }, white), 8) << "\"CLIP\"";
    EXPECT_FALSE (gone.getRenderer().isAttached());
    EXPECT_TRUE (gone.isSelected());
    // Row 78 of 80 lies at the lane's bottom edge, where the selected clip shows the accent
    // colour.
    EXPECT_TRUE (near (pixelAt (image, 750, 78), laf->findColour (ZanticLookAndFeel::accentColourId), 8));
}
