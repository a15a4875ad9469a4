/*
 * Tests a track lane and its header against a simulated ARA host. The fixture binds an editor view
 * to a plug-in instance, opens a document view on it and adds one track; makeLane then builds the
 * component over that track. Tests change the document through the host and check that the lane's
 * region boxes, end time and pixels follow. Because a lane is 1000 pixels wide for ten visible
 * seconds, a region's times give its pixel columns directly: 4 to 6 s is 400 to 600. Waveform
 * peaks arrive asynchronously, so tests render once, dispatch messages until the peaks exist, and
 * then compare images.
 */
#include "editor/RegionSequenceView.h"

#include "analysis/WaveformCache.h"
#include "common/AsyncWait.h"
#include "common/UiTestKit.h"
#include "ara/AraDocumentView.h"
#include "ara/ZanticAraPlaybackRegion.h"
#include "editor/AudioTrackHeaderAra.h"
#include "editor/LaneBoxPainter.h"
#include "editor/PlayHeadState.h"
#include "lookandfeel/SharedLookAndFeel.h"
#include "lookandfeel/ZanticLookAndFeel.h"
#include "model/Identifiers.h"

#include "ara/AraDocumentFixture.h"

#include <gtest/gtest.h>

using namespace zantic::ara;
using namespace zantic::test;

namespace
{
// The static_cast relies on the document under test creating its regions as
// ZanticAraPlaybackRegion; the overload below relies on the same for sequences.
PlaybackRegionInterface* viewOf (juce::ARAPlaybackRegion* region)   { return &static_cast<ZanticAraPlaybackRegion*> (region)->asInterface(); }
RegionSequenceInterface& viewOf (juce::ARARegionSequence* track)    { return static_cast<ZanticAraRegionSequence*> (track)->asInterface(); }

// The half blue of darkBlue becomes 0x80 in the eight-bit colours that the tests compare with.
const ARA::ARAColor yellow { 1.0f, 1.0f, 0.0f }, darkBlue { 0.0f, 0.0f, 0.5f };
} // namespace

/** A lane of a host track in the simulated document, seen through the editor view the host
    bound to an instance: 0 .. 10 s over 1000 pixels (100 px per second), 80 pixels high. */
class RegionSequenceViewTest  : public ::testing::Test
{
protected:
    RegionSequenceViewTest()
    {
        instance = d.host.addInstance (std::make_unique<TestInstance>());
        // The role has to be bound before the extension is asked for its editor view, on which the
        // document view is then built.
        d.host.bind (instance, ARA::kARAEditorViewRole);
        d.host.extensionOf (instance)->getEditorView()->setEditorOpen (true);   // what the instance's editor window does
        documentView = std::make_unique<AraDocumentView> (d.controller, *d.host.extensionOf (instance)->getEditorView());

        viewModel.SetSongRange ({ 0.0, 60.0 });
        viewModel.SetVisibleRange ({ 0.0, 10.0 });
        track = d.addTrack ("Drums");
    }

    ~RegionSequenceViewTest() override
    {
        // The lane holds a plain pointer to the document view, so it must go first; both go before
        // the document that they observe.
        lane.reset();
        documentView.reset();
    }

    RegionSequenceView& makeLane (juce::Colour laneColour = juce::Colour (0xffd3d3d3))
    {
        // The lane gets plain pointers to fixture members and to the track, none of which it owns.
        lane = std::make_unique<RegionSequenceView> (documentView.get(), &viewModel, &d.controller.pitchModel, &viewOf (track),
                                                     laneColour, d.controller.waveformCache.get());
        lane->setBounds (0, 0, 1000, 80);
        lane->setVisible (true);
        return *lane;
    }

    juce::ARAPlaybackRegion* addRegion (double start, double duration, std::optional<ARA::ARAColor> colour, const std::string& name,
                                  juce::ARAAudioSource* source = nullptr)
    {
        zantic::ara::testing::SimulatedAraHost::RegionSpec spec { start, duration };
        spec.colour = colour;
        spec.name = name;
        // Every region gets a modification of its own, named like the region, so that a test can
        // find it again by that name.
        auto* modification = d.host.addAudioModification (source != nullptr ? source : d.source, name);
        juce::ARAPlaybackRegion* region = nullptr;
        // Added inside a host edit, as a real host would do, so an existing lane is told about the
        // region.
        d.host.edit ([&] { region = d.host.addPlaybackRegion (modification, track, spec); });
        return region;
    }

    /** Pixels of the colour in the box's top-left name area. */
    int labelPixels (const juce::Image& image, int x, juce::Colour c)
    {
        // Starts two pixels in to stay clear of a selected box's border; the wide tolerance of 60
        // lets softened glyph edges count.
        return countPixels (image, { x + 2, 1, 60, 14 }, near (c, 60));
    }

    // First member, so the shared look and feel outlives the components below.
    std::shared_ptr<ZanticLookAndFeel> laf = GetSharedLookAndFeel();
    AraDocument d;
    juce::AudioProcessor* instance = nullptr;
    std::unique_ptr<AraDocumentView> documentView;
    // Declared before viewModel, which keeps a pointer to it.
    PlayHeadState playHead;
    ViewModel viewModel { &playHead };
    juce::ARARegionSequence* track = nullptr;
    std::unique_ptr<RegionSequenceView> lane;
};

TEST_F (RegionSequenceViewTest, FillsTextAndBordersFollowTheHostsColoursAndSelection)
{
    auto* bright = addRegion (1.0, 2.0, yellow, "bright");      // 100 .. 300 px
    auto* dark = addRegion (4.0, 2.0, darkBlue, "dark");        // 400 .. 600 px
    auto* plain = addRegion (7.0, 2.0, std::nullopt, "plain");  // 700 .. 900 px, the lane's colour
    makeLane (juce::Colour (0xff808000));
    ASSERT_EQ (lane->getNumRegionViews(), 3);
    // The latest end among the regions: 7 + 2 = 9.
    EXPECT_DOUBLE_EQ (lane->getEndTime(), 9.0);

    d.host.setSelection (instance, { { dark }, {}, std::nullopt });
    EXPECT_TRUE (lane->findRegionView (viewOf (dark))->isSelected());
    EXPECT_FALSE (lane->findRegionView (viewOf (bright))->isSelected());

    renderComponent (*lane);   // the boxes become viewers: their peaks are computed now
    ASSERT_TRUE (dispatchMessagesUntil ([&]
    {
        // Every box must have all 10000 samples of its peaks, or the snapshot would catch a
        // half-drawn waveform.
        for (int i = 0; i < lane->getNumRegionViews(); ++i)
            if (lane->getRegionView (i)->getSource()->getState().samplesReady < 10000)
                return false;

        return true;
    }));

    const auto image = saveSnapshot (*lane, "RegionSequenceView", "yellow-selected-dark-blue-uncoloured");
    const auto accent = laf->findColour (ZanticLookAndFeel::accentColourId);
    const auto outline = laf->findColour (ZanticLookAndFeel::outlineColourId);

    struct Case { const char* what; int x0, x1; juce::Colour fill, text; bool selected; };
    const Case cases[] = {
        { "yellow gets black text", 100, 300, juce::Colour (0xffffff00), juce::Colours::black, false },
        { "dark blue gets white text, selected", 400, 600, juce::Colour (0xff000080), juce::Colours::white, true },
        { "no host colour: the lane's", 700, 900, juce::Colour (0xff808000), juce::Colours::white, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto mid = (c.x0 + c.x1) / 2;
        // The bottom rows hold no waveform: border, then fill (or the second border row).
        EXPECT_TRUE (near (pixelAt (image, mid, 79), c.selected ? accent : outline, 8));
        // A selected box has a border two pixels wide in the accent colour, so row 78 is still
        // border; an unselected one has a single row and shows its fill here.
        EXPECT_TRUE (near (pixelAt (image, mid, 78), c.selected ? accent : c.fill, 8));
        EXPECT_TRUE (near (pixelAt (image, c.x0, 70), c.selected ? accent : outline, 8));
        EXPECT_TRUE (near (pixelAt (image, c.x0 + 1, 70), c.selected ? accent : c.fill, 8));
        // The right edge is exclusive: a box over 100 to 300 has its last column at 299.
        EXPECT_TRUE (near (pixelAt (image, c.x1 - 1, 78), c.selected ? accent : outline, 8));
        EXPECT_GT (labelPixels (image, c.x0, c.text), 8) << "name drawn in the contrasting colour";
        // The opposite text colour must be wholly absent from the name area, so a box cannot pass
        // by drawing both.
        EXPECT_EQ (labelPixels (image, c.x0, c.text == juce::Colours::black ? juce::Colours::white : juce::Colours::black), 0);
    }

    // Deselecting in the host goes back to the thin grey border.
    d.host.setSelection (instance, { { plain }, {}, std::nullopt });
    EXPECT_FALSE (lane->findRegionView (viewOf (dark))->isSelected());
    const auto after = renderComponent (*lane);
    // Column 500 is the middle of the dark box and 800 that of the plain one, so the accent border
    // has moved from one to the other.
    EXPECT_TRUE (near (pixelAt (after, 500, 79), outline, 8));
    EXPECT_TRUE (near (pixelAt (after, 500, 78), juce::Colour (0xff000080), 8));
    EXPECT_TRUE (near (pixelAt (after, 800, 78), accent, 8));
}

TEST_F (RegionSequenceViewTest, AudioAccessDisabledShowsOnlyWhileNoPeaksExist)
{
    // The last argument withholds sample access, so no peaks can be computed for this source.
    auto* locked = d.host.addAudioSource ("locked", 1000.0, rampSamples (1, 10000), false);
    addRegion (1.0, 3.0, std::nullopt, "locked", locked);       // 100 .. 400 px
    auto* open = addRegion (5.0, 3.0, std::nullopt, "open");   // 500 .. 800 px
    makeLane();

    auto* lockedView = lane->getRegionView (0);
    auto* openView = lane->findRegionView (viewOf (open));
    EXPECT_TRUE (lockedView->isAudioMissing());
    EXPECT_FALSE (openView->isAudioMissing());

    // Painting is what attaches a box to its waveform; before it, neither renderer could be told
    // apart.
    renderComponent (*lane);
    EXPECT_FALSE (lockedView->getRenderer().isAttached()) << "the message replaces the waveform";
    EXPECT_TRUE (openView->getRenderer().isAttached());

    // Once peaks exist they are drawn, also after the host takes access away.
    ASSERT_TRUE (dispatchMessagesUntil ([&] { return openView->getSource()->getState().samplesReady >= 10000; }));
    const auto image = saveSnapshot (*lane, "RegionSequenceView", "access-disabled");
    EXPECT_GT (countPixels (image, { 180, 30, 140, 20 }, near (juce::Colours::black, 100)), 20) << "\"Audio Access Disabled\"";
    // The area lies inside the open box and below its name, so the pixels that differ from the
    // lane colour come from the waveform.
    EXPECT_GT (countPixels (image, { 510, 16, 280, 60 }, differsFrom (juce::Colour (0xffd3d3d3), 20)), 200) << "the waveform";
    d.host.enableSampleAccess (d.source, false);
    // Access is gone, but the peaks already computed keep the box from counting as missing.
    EXPECT_FALSE (openView->isAudioMissing());
    renderComponent (*lane);
    EXPECT_TRUE (openView->getRenderer().isAttached());
}

TEST_F (RegionSequenceViewTest, RegionsComeAndGoWithTheHostAndMapTheirVisiblePartIntoSourceTime)
{
    auto* first = addRegion (1.0, 2.0, std::nullopt, "first");
    makeLane();

    // Twice as long in the source as on the time line: a visible second covers two of audio.
    zantic::ara::testing::SimulatedAraHost::RegionSpec spec { 6.0, 2.0, 1.0 };
    // Four seconds of audio from source time 1 s are squeezed into two seconds on the time line.
    spec.modificationDuration = 4.0;
    juce::ARAPlaybackRegion* stretched = nullptr;
    d.host.edit ([&] { stretched = d.host.addPlaybackRegion (d.findModification ("first"), track, spec); });
    ASSERT_EQ (lane->getNumRegionViews(), 2);
    EXPECT_DOUBLE_EQ (lane->getEndTime(), 8.0);

    // Cuts the stretched region, 6 to 8 s, in half. One visible second at double speed covers two
    // seconds of audio, so the source range is 1 to 3 s.
    viewModel.SetVisibleRange ({ 2.0, 7.0 });
    const auto box = LaneBoxPainter::place (viewModel.GetVisibleRange(), 1000.0f, 80.0f, viewOf (stretched)->getPlaybackRange(),
                                            viewOf (stretched)->getModificationRange());
    ASSERT_TRUE (box.has_value());
    EXPECT_DOUBLE_EQ (box->sourceRange.getStart(), 1.0);
    EXPECT_DOUBLE_EQ (box->sourceRange.getEnd(), 3.0);

    // Removed inside a host edit: the box goes at once and the end comes back.
    d.host.edit ([&] { d.host.removePlaybackRegion (stretched); });
    EXPECT_EQ (lane->getNumRegionViews(), 1);
    // Only the first region is left, ending at 1 + 2 = 3.
    EXPECT_DOUBLE_EQ (lane->getEndTime(), 3.0);

    // Moving keeps the two-second duration, so the end becomes 4 + 2 = 6.
    d.host.movePlaybackRegion (first, 4.0);
    EXPECT_DOUBLE_EQ (lane->getEndTime(), 6.0);
    renderComponent (*lane);
}

TEST_F (RegionSequenceViewTest, LaneAndHeaderLetGoOfASequenceTheHostDestroysMidEdit)
{
    addRegion (1.0, 2.0, std::nullopt, "r");
    makeLane();
    auto header = std::make_unique<AudioTrackHeaderAra> (d.controller.pitchModel, viewOf (track));
    EXPECT_EQ (header->getTrackLabel().getText(), "Drums");

    int destroyedCalls = 0;
    lane->onRegionSequenceDestroyed = [&] { ++destroyedCalls; };

    // The checks sit inside the edit callback because the sequence is freed there; waiting for the
    // end of the edit would leave a time in which lane and header hold a dead pointer.
    d.host.edit ([&]
    {
        d.host.removeRegionSequence (track);

        // Still inside the host's edit: nothing may reach the freed sequence any more.
        EXPECT_EQ (lane->getRegionSequence(), nullptr);
        EXPECT_EQ (header->getRegionSequence(), nullptr);
        EXPECT_EQ (lane->getNumRegionViews(), 0);
        EXPECT_DOUBLE_EQ (lane->getEndTime(), 0.0);
        // Painting must also work for a lane that has lost its sequence.
        renderComponent (*lane);
    });

    // One call in all: the end of the edit must not report the same removal again.
    EXPECT_EQ (destroyedCalls, 1);
    // The header answers from what it kept itself: the last key stays, while the colour falls back
    // to light grey.
    EXPECT_EQ (header->getTrackKey(), "Drums");
    EXPECT_EQ (header->getTrackColour(), juce::Colours::lightgrey);
    // Destroyed here on purpose, after the sequence is gone, so their destructors run without it.
    header.reset();
    lane.reset();
}

TEST_F (RegionSequenceViewTest, TheHeaderFollowsTheHostsNameAndShowsWhenItIsRemoved)
{
    d.host.setRegionSequenceColour (track, darkBlue);
    AudioTrackHeaderAra header (d.controller.pitchModel, viewOf (track));
    EXPECT_EQ (header.getTrackColour(), juce::Colour (0xff000080));

    struct Step { std::optional<std::string> name; const char* shown; };
    // The bar is dropped from the shown name, and a track whose name the host removes gets a
    // placeholder; the last step shows that a real name replaces the placeholder again.
    const Step steps[] = { { "Kit|2", "Kit2" }, { std::nullopt, "No track name" }, { "Toms", "Toms" } };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.shown);
        d.host.renameRegionSequence (track, s.name);
        EXPECT_EQ (header.getTrackLabel().getText(), s.shown);
        EXPECT_EQ (header.getTrackKey(), viewOf (track).getTrackLabel()) << "the key follows the document's label";
    }
}

TEST_F (RegionSequenceViewTest, TheHeadersSwitchesWriteTheGroupOfTheTracksCurrentLabel)
{
    auto& model = d.controller.pitchModel;
    AudioTrackHeaderAra header (model, viewOf (track));
    // The buttons need a laid-out header before a click at a position inside them can land.
    header.setBounds (0, 0, 146, 80);
    header.setVisible (true);

    // Looks the group up by name on every call, so it still finds the right one after a rename.
    const auto flag = [&] (const juce::String& group, const juce::Identifier& id) { return model.GetGroupBool (model.FindGroup (group), id); };
    ASSERT_GE (model.FindGroup ("Drums"), 0) << "the controller gave the track its group";
    const auto before = flag ("Drums", IDs::PlayAudio);

    MouseDriver mouse;
    mouse.click (header.getSoloButton(), { 5.0f, 5.0f });
    // Compared with the value read before, so the test does not depend on the group's initial
    // setting.
    EXPECT_NE (flag ("Drums", IDs::PlayAudio), before);

    // The model's change comes back to the switch without a click.
    model.SetPlayAudio (model.FindGroup ("Drums"), before);
    EXPECT_EQ (header.getSoloButton().getToggleState(), before);

    d.host.renameRegionSequence (track, "Kit");
    ASSERT_GE (model.FindGroup ("Kit"), 0);
    mouse.click (header.getMidiPlayButton(), { 5.0f, 5.0f });
    // The click after the rename must reach the group called Kit; a header that held on to the old
    // label would write to Drums.
    EXPECT_EQ (flag ("Kit", IDs::PlayMidi), header.getMidiPlayButton().getToggleState());
}
