/*
 * Follows the capture overlay through its three states: instructions while disarmed, ready once
 * armed, and in progress once the host plays. The tests drive it with setArmed and with simulated
 * host playback through the play head, then read the state, the progress bar and the drawn
 * colours. A host stop does not end the progress state, but disarming does. Playback that starts
 * while the overlay is hidden is not taken up.
 */
#include "editor/CaptureAudioOverlay.h"

#include "common/UiTestKit.h"
#include "lookandfeel/SharedLookAndFeel.h"

#include <gtest/gtest.h>

using namespace zantic::test;

namespace
{
struct CaptureAudioOverlayTest  : ::testing::Test
{
    CaptureAudioOverlayTest()
    {
        overlay.setLookAndFeel (lookAndFeel.get());
        overlay.setBounds (0, 0, 866, 497);
        overlay.setVisible (true);
    }

    ~CaptureAudioOverlayTest() override   { overlay.setLookAndFeel (nullptr); }

    // update takes in the new position and deliverHostChanges then passes the change on within
    // this call, so a test can check the overlay on the very next line.
    void hostPlays (bool playing)
    {
        juce::AudioPlayHead::PositionInfo position;
        position.setIsPlaying (playing);
        playHead.update (position, true);
        playHead.deliverHostChanges();
    }

    std::shared_ptr<ZanticLookAndFeel> lookAndFeel = GetSharedLookAndFeel();
    PlayHeadState playHead;
    CaptureAudioOverlay overlay { playHead };
};

using State = CaptureAudioOverlay::State;
} // namespace

TEST_F (CaptureAudioOverlayTest, HostPlaybackMovesReadyToInProgressAndAStopKeepsIt)
{
    EXPECT_EQ (overlay.getState(), State::instructions);

    overlay.setArmed (true, playHead.IsHostPlaying());
    EXPECT_EQ (overlay.getState(), State::ready);
    EXPECT_FALSE (overlay.isProgressBarShown());

    hostPlays (true);
    EXPECT_EQ (overlay.getState(), State::inProgress);
    EXPECT_TRUE (overlay.isProgressBarShown());
    // The bar is centred across the overlay: (866 - 200) / 2 = 333.
    EXPECT_EQ (overlay.getProgressBar().getBounds(), juce::Rectangle<int> (333, 50, 200, 20));

    hostPlays (false);
    EXPECT_EQ (overlay.getState(), State::inProgress);
    EXPECT_TRUE (overlay.isProgressBarShown());

    overlay.setArmed (false, false);
    EXPECT_EQ (overlay.getState(), State::instructions);
    EXPECT_FALSE (overlay.isProgressBarShown());
}

TEST_F (CaptureAudioOverlayTest, ArmedWhileTheHostPlaysStartsInProgressAndHiddenOverlaysIgnorePlayback)
{
    hostPlays (true);
    overlay.setArmed (true, playHead.IsHostPlaying());
    EXPECT_EQ (overlay.getState(), State::inProgress);
    EXPECT_TRUE (overlay.isProgressBarShown());

    overlay.setArmed (false, false);
    overlay.setVisible (false);
    overlay.setArmed (true, false);
    // The host is still playing from the start of the test, so it has to stop first for the next
    // call to be a real start of playback.
    hostPlays (false);
    hostPlays (true);
    EXPECT_FALSE (overlay.hasSeenPlaying());
    EXPECT_FALSE (overlay.isProgressBarShown());
}

TEST (CaptureAudioOverlay, InstructionsAreCentredButNeverLeftOfOrAboveTheEdge)
{
    struct Case { int w, h, x, y; };
    // The text block is 370 x 150 and the halves are rounded down: (866 - 370) / 2 = 248 and (497
    // - 150) / 2 = 173. In an overlay smaller than the block the difference is negative and the
    // origin stays at 0.
    const Case cases[] = { { 866, 497, 248, 173 }, { 370, 150, 0, 0 }, { 369, 400, 0, 125 }, { 200, 100, 0, 0 }, { 372, 152, 1, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        EXPECT_EQ (CaptureAudioOverlay::instructionsOrigin (c.w, c.h), juce::Point<int> (c.x, c.y));
    }
}

TEST_F (CaptureAudioOverlayTest, EachStateDrawsItsTextOverTheDarkCover)
{
    // The colour tests are loose because smoothed glyph edges blend with the cover; they only need
    // to tell red, green and near-white text apart.
    const auto red = [] (juce::Colour c) { return c.getRed() > 150 && c.getGreen() < 80 && c.getBlue() < 80; };
    const auto green = [] (juce::Colour c) { return c.getGreen() > 150 && c.getRed() < 160 && c.getBlue() < 80; };
    const auto light = [] (juce::Colour c) { return c.getBrightness() > 0.7f && c.getSaturation() < 0.2f; };
    const auto whole = overlay.getLocalBounds();

    const auto instructions = saveSnapshot (overlay, "CaptureAudioOverlay", "instructions");
    const auto origin = CaptureAudioOverlay::instructionsOrigin (overlay.getWidth(), overlay.getHeight());
    const auto text = boundsOf (instructions, whole, light);
    // The first glyph may start a few pixels right of the origin, so up to 12 are allowed.
    EXPECT_GE (text.getX(), origin.x);
    EXPECT_LE (text.getX(), origin.x + 12);
    EXPECT_GE (text.getY(), origin.y);
    EXPECT_LE (text.getBottom(), origin.y + 58 + 4 * 26);
    EXPECT_EQ (countPixels (instructions, whole, red), 0);
    // The snapshot has nothing behind the overlay, so a corner shows the cover itself: black at
    // alpha 178 of 255, about 70 percent.
    EXPECT_TRUE (near (pixelAt (instructions, 5, 5), juce::Colours::black.withAlpha ((juce::uint8) 178)));

    overlay.setArmed (true, false);
    const auto ready = saveSnapshot (overlay, "CaptureAudioOverlay", "ready");
    EXPECT_GT (countPixels (ready, whole, red), 200);
    EXPECT_GT (countPixels (ready, whole, green), 200);
    // The lowest red pixel lies above the highest green one, so the two texts do not overlap.
    EXPECT_LT (boundsOf (ready, whole, red).getBottom(), boundsOf (ready, whole, green).getY());

    hostPlays (true);
    const auto running = saveSnapshot (overlay, "CaptureAudioOverlay", "in-progress");
    // The red text of the running state is wider than that of the ready state, which shows that
    // the text changed without reading it.
    EXPECT_GT (boundsOf (running, whole, red).getWidth(), boundsOf (ready, whole, red).getWidth());
}
