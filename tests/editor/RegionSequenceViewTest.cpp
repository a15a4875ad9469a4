/*
 * Draws the same captured drum loops in two lanes and compares the pictures. The loops are written
 * to a temporary folder and added to a non-ARA document; one lane sees them as host regions, the
 * other as clip files. Both share one view model, so their boxes fall on the same pixels. A first
 * rendering starts the peak computation, the test waits until the four sources are complete, and
 * the snapshots are taken after that.
 */
#include "editor/RegionSequenceView.h"

#include "analysis/CaptureClipFile.h"
#include "analysis/WaveformCache.h"
#include "common/AsyncWait.h"
#include "common/CapturedClipTrack.h"
#include "common/DrumLoopWav.h"
#include "common/TestHome.h"
#include "common/UiTestKit.h"
#include "core/NonAraGlobalState.h"
#include "editor/PlayHeadState.h"
#include "editor/TrackView.h"
#include "lookandfeel/SharedLookAndFeel.h"

#include <gtest/gtest.h>

using namespace zantic::test;

/** The ARA lane over a real non-ARA document's captured drum loops, served as host regions,
    beside the non-ARA lane of the same clips: both draw the real audio by one scheme. */
TEST (RegionSequenceView, DrawsRealCapturedAudioLikeTheClipLaneDoes)
{
    auto laf = GetSharedLookAndFeel();
    ScopedTempFolder temp;
    auto state = makeNonAraGlobalState();
    const auto captures = temp.folder.getChildFile ("captures");
    ASSERT_TRUE (captures.createDirectory());
    state->settings.SetCaptureFolder (captures.getFullPathName());

    for (auto [name, start] : { std::pair<const char*, double> { "loop1.wav", 0.5 }, { "loop2.wav", 5.0 } })
    {
        ASSERT_TRUE (writeDrumLoopWav (captures.getChildFile (name), 4.0));
        ASSERT_TRUE (state->addCapturedClip ("drums", name, start, 4.0));
    }

    PlayHeadState playHead;
    ViewModel viewModel { &playHead };
    viewModel.SetSongRange ({ 0.0, 60.0 });
    // Ten seconds on the 1000-pixel lanes below make 100 px per second: a loop at 0.5 s lasting 4
    // s covers 50 .. 450 px.
    viewModel.SetVisibleRange ({ 0.0, 10.0 });

    const auto colour = juce::Colour (0xff3a7bd5);
    CapturedClipTrack track (*state, "drums", juce::String ("Drums"), colour);
    track.addRegion ("loop1.wav");
    track.addRegion ("loop2.wav");

    WaveformCache waveformCache;

    for (auto* region : track.getPlaybackRegions())
        waveformCache.attachHostAudio (*region->getAudioSource());

    RegionSequenceView araLane (nullptr, &viewModel, &state->pitchModel, &track, juce::Colours::lightgrey, &waveformCache);
    TrackView clipLane ("drums", &viewModel, &state->pitchModel, colour, state->clipWaveformCache.get());

    for (auto& clip : state->getTracks().at ("drums"))
        clipLane.addClip (clip->name, clip->start, clip->end, captures.getChildFile (clip->name).getFullPathName());

    // The casts give the braced list one element type; two different pointer types would not be
    // deduced.
    for (juce::Component* lane : { (juce::Component*) &araLane, (juce::Component*) &clipLane })
    {
        lane->setBounds (0, 0, 1000, 80);
        lane->setVisible (true);
        renderComponent (*lane);   // registers the viewers: the peaks are computed now
    }

    const auto ready = [] (const std::shared_ptr<zantic::waveform::Source>& s)
    {
        // The length must be above 0, because a source that knows nothing yet would pass with 0
        // samples ready out of 0.
        const auto st = s->getState();
        return st.lengthInSamples > 0 && st.samplesReady >= st.lengthInSamples && ! st.rebuilding;
    };

    ASSERT_TRUE (dispatchMessagesUntil ([&]
    {
        return ready (araLane.getRegionView (0)->getSource()) && ready (araLane.getRegionView (1)->getSource())
            && ready (clipLane.getClip (0).getSource()) && ready (clipLane.getClip (1).getSource());
    }, 20000));

    const auto ara = saveSnapshot (araLane, "RegionSequenceView", "captured-drum-loops");
    const auto clips = saveSnapshot (clipLane, "TrackView", "captured-drum-loops");

    // Boxes at 50 .. 450 and 500 .. 900 px; white waveform at alpha 204 on the blue fill.
    const auto waveform = near (juce::Colour (0xffffffff).overlaidWith (colour.withAlpha (0.2f)), 40);

    for (const auto& [image, what] : { std::pair<const juce::Image&, const char*> { ara, "ara" }, { clips, "clips" } })
    {
        SCOPED_TRACE (what);
        // Row 79 is the last of the 80 rows, and x 250 lies in the middle of the first box, so
        // this pixel is its bottom outline.
        EXPECT_TRUE (near (pixelAt (image, 250, 79), laf->findColour (ZanticLookAndFeel::outlineColourId), 8));
        EXPECT_TRUE (near (pixelAt (image, 475, 40), juce::Colour (0x00000000), 8)) << "nothing between the boxes";
        // Counted from x 60 to 440, 10 px inside the box at both sides, which keeps its side edges
        // out.
        EXPECT_GT (countPixels (image, { 60, 16, 380, 60 }, waveform), 600) << "the loop's hits";
        EXPECT_GT (countPixels (image, { 510, 16, 380, 60 }, waveform), 600);
    }

    // The same clip, the same waveform: the two schemes differ only in the name.
    const juce::Rectangle<int> body { 60, 20, 380, 56 };
    // The whole body is counted instead of comparing pixel by pixel, so small drawing differences
    // pass up to 39 pixels.
    EXPECT_LT (std::abs (countPixels (ara, body, waveform) - countPixels (clips, body, waveform)), 40);
}
